// VornForm.so: the plugin that hosts load with QPluginLoader. Its root object is the
// library's class factory; hosts see only skin/vornformapi.h.
#include "skin/controls/registercontrols.h"
#include "skin/engine/librarycore.h"
#include "skin/vornformapi.h"

#include <QObject>

namespace vornform {

class VornFormPlugin : public QObject, public Library {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VornFormLibrary_iid)
    Q_INTERFACES(vornform::Library)
public:
    VornFormPlugin() { registerControls(core_); }
    QList<ClassEntry> classes() const override { return core_.classes(); }
    qint32 create(const QUuid& clsid, const QUuid& iid, QWidget* parent, Control** out) override
    {
        return core_.create(clsid, iid, parent, out);
    }
    qint32 createByProgId(const QString& progId, const QUuid& iid, QWidget* parent, Control** out) override
    {
        return core_.createByProgId(progId, iid, parent, out);
    }
    void lockServer(bool lock) override { core_.lockServer(lock); }
    bool canUnloadNow() const override { return core_.canUnloadNow(); }
    void setPrompter(HostPrompter* prompter) override { core_.setPrompter(prompter); }

private:
    LibraryCore core_;
};

} // namespace vornform

#include "vornformplugin.moc"
