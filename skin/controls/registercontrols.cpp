#include "skin/controls/registercontrols.h"

#include "skin/controls/vornbutton.h"
#include "skin/controls/vornslider.h"
#include "skin/engine/classtable.h"
#include "skin/engine/librarycore.h"

namespace vornform {

void registerControls(LibraryCore& library)
{
    library.registerCreator(classByName(QStringLiteral("VornButton"))->clsid,
                            [](QWidget* parent) { return new VornButton(parent); });
    library.registerCreator(classByName(QStringLiteral("VornSlider"))->clsid,
                            [](QWidget* parent) { return new VornSlider(parent); });
}

} // namespace vornform
