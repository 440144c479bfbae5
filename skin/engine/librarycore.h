#pragma once
// The class factory behind the plugin: creation by CLSID or ProgID, the lock count and
// the count of living objects, and the host's prompter.
#include "skin/vornformapi.h"

#include <QHash>
#include <functional>
#include <memory>

namespace platform {
class Prompter;
}

namespace vornform {

class ControlBase;

class LibraryCore : public Library {
public:
    using Creator = std::function<ControlBase*(QWidget* parent)>;

    LibraryCore();
    ~LibraryCore() override;

    // Makes a class creatable (the controls add theirs as they are built).
    void registerCreator(const QUuid& clsid, Creator creator);

    QList<ClassEntry> classes() const override;
    qint32 create(const QUuid& clsid, const QUuid& iid, QWidget* parent, Control** out) override;
    qint32 createByProgId(const QString& progId, const QUuid& iid, QWidget* parent, Control** out) override;
    void lockServer(bool lock) override;
    bool canUnloadNow() const override;
    void setPrompter(HostPrompter* prompter) override;

    int livingObjects() const { return *living_; }
    int locks() const { return locks_; }

private:
    QHash<QUuid, Creator> creators_;
    std::shared_ptr<int> living_ = std::make_shared<int>(0);
    int locks_ = 0;
    std::unique_ptr<platform::Prompter> hostPrompter_;
};

} // namespace vornform
