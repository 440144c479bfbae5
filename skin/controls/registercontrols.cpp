#include "skin/controls/registercontrols.h"

#include "skin/controls/vornbutton.h"
#include "skin/controls/vornslider.h"
#include "skin/controls/vorntooltip.h"
#include "skin/engine/classtable.h"
#include "skin/engine/librarycore.h"

namespace vornform {

void registerControls(LibraryCore& library)
{
    library.registerCreator(classByName(QStringLiteral("VornButton"))->clsid,
                            [](QWidget* parent) { return new VornButton(parent); });
    library.registerCreator(classByName(QStringLiteral("VornSlider"))->clsid,
                            [](QWidget* parent) { return new VornSlider(parent); });
    library.registerCreator(classByName(QStringLiteral("VornToolTip"))->clsid,
                            [](QWidget* parent) { return new VornToolTip(parent); });
}

} // namespace vornform
