/*
 * Makes the library's objects for a host: a class must be in the class table and have a registered
 * creator, and the interface asked for must match, before a control is built. Each new control is
 * counted until Qt destroys it, and that count together with the host's locks decides whether the
 * library may unload. The host's prompter is wrapped in an adapter that the engine state only
 * borrows.
 */
#include "skin/engine/librarycore.h"

#include "platform/prompter.h"
#include "skin/engine/classtable.h"
#include "skin/engine/controlbase.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/fonts.h"
#include "skin/engine/propertypages.h"

namespace vornform {
namespace {

// The engine's boxes, handed to the host's prompter.
class HostPrompterAdapter : public platform::Prompter {
public:
    explicit HostPrompterAdapter(HostPrompter* host) : host_(host) {}

    platform::BoxAnswer message(const platform::MessageBoxSpec& box) override
    {
        using I = HostPrompter::Icon;
        using B = HostPrompter::Buttons;
        I icon = I::None;
        switch (box.icon) {
        case platform::BoxIcon::Information: icon = I::Information; break;
        case platform::BoxIcon::Question: icon = I::Question; break;
        case platform::BoxIcon::Exclamation: icon = I::Exclamation; break;
        case platform::BoxIcon::Critical: icon = I::Critical; break;
        case platform::BoxIcon::None: break;
        }
        // A button set without a case of its own is shown with Ok alone.
        B buttons = B::Ok;
        switch (box.buttons) {
        case platform::BoxButtons::OkCancel: buttons = B::OkCancel; break;
        case platform::BoxButtons::YesNo: buttons = B::YesNo; break;
        case platform::BoxButtons::YesNoCancel: buttons = B::YesNoCancel; break;
        default: break;
        }
        switch (host_->message(box.title, box.text, icon, buttons)) {
        case HostPrompter::Answer::Ok: return platform::BoxAnswer::Ok;
        case HostPrompter::Answer::Cancel: return platform::BoxAnswer::Cancel;
        case HostPrompter::Answer::Yes: return platform::BoxAnswer::Yes;
        case HostPrompter::Answer::No: return platform::BoxAnswer::No;
        }
        // An answer outside the four cases counts as Ok.
        return platform::BoxAnswer::Ok;
    }
    // The library asks for no input and no file.
    std::optional<QString> input(const platform::InputBoxSpec&) override { return std::nullopt; }
    std::optional<QString> openFile(const platform::FileDialogSpec&) override { return std::nullopt; }
    std::optional<QString> saveFile(const platform::FileDialogSpec&) override { return std::nullopt; }

private:
    // Not owned: the host's object must outlive this adapter.
    HostPrompter* host_;
};

} // namespace

LibraryCore::LibraryCore()
{
    installFaceSubstitutes();
    // The class table must hold both page names, as the looked-up pointer is used at once.
    registerCreator(classByName(QStringLiteral("PropertyPage1"))->clsid,
                    [](QWidget* parent) { return new PropertyPage1(parent); });
    registerCreator(classByName(QStringLiteral("按钮的使用"))->clsid,
                    [](QWidget* parent) { return new ButtonUsagePage(parent); });
}

LibraryCore::~LibraryCore() = default;

void LibraryCore::registerCreator(const QUuid& clsid, Creator creator)
{
    creators_.insert(clsid, std::move(creator));
}

QList<ClassEntry> LibraryCore::classes() const
{
    QList<ClassEntry> out;
    // A class without a creator is still listed, but marked as not creatable.
    for (const ClassInfo& c : classTable())
        out << toEntry(c, creators_.contains(c.clsid));
    return out;
}

qint32 LibraryCore::create(const QUuid& clsid, const QUuid& iid, QWidget* parent, Control** out)
{
    // Cleared first, so that the early returns below leave the caller with null and not an old
    // pointer.
    if (out)
        *out = nullptr;
    const ClassInfo* info = classByClsid(clsid);
    const auto creator = creators_.constFind(clsid);
    if (!info || creator == creators_.constEnd())
        return kClassNotAvailable;
    if (iid != info->iid)
        return kNoInterface;
    // The engine state can end with the last control and be rebuilt without a prompter, so the
    // adapter is handed over at each creation, before the creator runs and could need it.
    if (hostPrompter_)
        EngineState::instance().setPrompter(hostPrompter_.get());
    ControlBase* control = (*creator)(parent);
    ++*living_;
    // A control may outlive this object. The weak pointer then finds no counter, and the handler
    // does nothing instead of writing to freed memory.
    std::weak_ptr<int> living = living_;
    QObject::connect(control, &QObject::destroyed, [living] {
        if (auto count = living.lock())
            --*count;
    });
    if (out)
        *out = control;
    return kOk;
}

qint32 LibraryCore::createByProgId(const QString& progId, const QUuid& iid, QWidget* parent, Control** out)
{
    const ClassInfo* info = classByProgId(progId);
    if (!info) {
        if (out)
            *out = nullptr;
        return kClassNotAvailable;
    }
    return create(info->clsid, iid, parent, out);
}

void LibraryCore::lockServer(bool lock)
{
    // An unlock without a lock is ignored: after lock, unlock, unlock the count is 0, and the next
    // lock still brings it to 1.
    if (lock)
        ++locks_;
    else if (locks_ > 0)
        --locks_;
}

bool LibraryCore::canUnloadNow() const
{
    return *living_ == 0 && locks_ == 0;
}

void LibraryCore::setPrompter(HostPrompter* prompter)
{
    // This deletes the old adapter, which a living state may still point to, so the new pointer
    // must follow at once, null included; null returns the state to its own prompter. If no state
    // exists, none is made for this, and create() passes the adapter on later.
    hostPrompter_.reset(prompter ? new HostPrompterAdapter(prompter) : nullptr);
    if (EngineState::exists())
        EngineState::instance().setPrompter(hostPrompter_.get());
}

} // namespace vornform
