/*
 * Pairs the class ids of eight skinned controls with functions that make the control on a given
 * parent, so that the library can create one from its id alone.
 */
#include "skin/controls/registercontrols.h"

#include "skin/controls/vornbutton.h"
#include "skin/controls/vornslider.h"
#include "skin/controls/vorntooltip.h"
#include "skin/controls/vorncheck.h"
#include "skin/controls/vorncontainr.h"
#include "skin/controls/vornform.h"
#include "skin/controls/vornpressbar.h"
#include "skin/engine/classtable.h"
#include "skin/engine/librarycore.h"

namespace vornform {

void registerControls(LibraryCore& library)
{
    // The result of classByName() is used at once, so the class table must hold every name given
    // here, spelled the same, before this function runs. The lambdas capture nothing and call new
    // only when a control is asked for, so registering makes no widget.
    library.registerCreator(classByName(QStringLiteral("VornButton"))->clsid,
                            [](QWidget* parent) { return new VornButton(parent); });
    library.registerCreator(classByName(QStringLiteral("VornSlider"))->clsid,
                            [](QWidget* parent) { return new VornSlider(parent); });
    library.registerCreator(classByName(QStringLiteral("VornToolTip"))->clsid,
                            [](QWidget* parent) { return new VornToolTip(parent); });
    library.registerCreator(classByName(QStringLiteral("VornCheck"))->clsid,
                            [](QWidget* parent) { return new VornCheck(parent); });
    library.registerCreator(classByName(QStringLiteral("VornOption"))->clsid,
                            [](QWidget* parent) { return new VornOption(parent); });
    library.registerCreator(classByName(QStringLiteral("VornPressBar"))->clsid,
                            [](QWidget* parent) { return new VornPressBar(parent); });
    library.registerCreator(classByName(QStringLiteral("VornContainr"))->clsid,
                            [](QWidget* parent) { return new VornContainr(parent); });
    library.registerCreator(classByName(QStringLiteral("VornForm"))->clsid,
                            [](QWidget* parent) { return new VornForm(parent); });
}

} // namespace vornform
