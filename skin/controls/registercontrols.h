#pragma once
// Makes the library's skinned controls creatable by the class factory.
namespace vornform {

class LibraryCore;
void registerControls(LibraryCore& library);

} // namespace vornform
