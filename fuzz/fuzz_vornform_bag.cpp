// Fuzz target: property bags from any bytes. JSON -> bag -> every creatable class of
// the library loads it, saves its own bag, and the saved bag reads back; fonts and
// pictures of every value are decoded.
#include "skin/controls/registercontrols.h"
#include "skin/engine/controlbase.h"
#include "skin/engine/librarycore.h"
#include "skin/engine/propertybag.h"

#include <QApplication>
#include <cstdint>
#include <memory>

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "fuzz_vornform_bag";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    application();
    static vornform::LibraryCore library;
    static const bool registered = (vornform::registerControls(library), true);
    (void)registered;
    const auto bag = vornform::bagFromJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    if (!bag)
        return 0;
    for (auto it = bag->constBegin(); it != bag->constEnd(); ++it) {
        vornform::fontFromBag(*it);
        vornform::pictureFromBag(*it);
    }
    for (const vornform::ClassEntry& entry : library.classes()) {
        if (!entry.creatable)
            continue;
        vornform::Control* control = nullptr;
        if (library.create(entry.clsid, entry.iid, nullptr, &control) != vornform::kOk)
            continue;
        std::unique_ptr<QWidget> owner(control->widget());
        vornform::Failure failure;
        control->readProperties(*bag, failure);
        const QVariantMap saved = control->writeProperties();
        const auto again = vornform::bagFromJson(vornform::bagToJson(saved));
        if (!again || *again != saved)
            __builtin_trap();  // a saved bag must read back as it was
    }
    return 0;
}
