/*
 * Runs a host's calls through the handlers that a derived control registers with addMember, and
 * turns what they throw into a Failure and a false return. A call by name is first resolved to a
 * dispatch id and then takes the same path. Construction and destruction also move the engine's
 * count of living controls, which decides when the shared state ends.
 */
#include "skin/engine/controlbase.h"

#include "skin/engine/enginestate.h"
#include "skin/engine/errors.h"

namespace vornform {

ControlBase::ControlBase(const ClassInfo& info, QWidget* parent) : QWidget(parent), info_(info)
{
    EngineState::instance().controlCreated();
}

ControlBase::~ControlBase()
{
    // When the application quits, the state can go before its last controls; instance() would then
    // build a new one just to count down.
    if (EngineState::exists())
        EngineState::instance().controlDestroyed();
}

QString ControlBase::displayName() const
{
    return ambient_.displayName.value_or(objectName());
}

static QFont ambientFontOf(const QWidget* w, const Ambient& a)
{
    if (a.font)
        return *a.font;
    return w->parentWidget() ? w->parentWidget()->font() : w->font();
}

QFont ControlBase::ambientFont() const
{
    return ambientFontOf(this, ambient_);
}

QList<qint32> ControlBase::dispids() const
{
    QList<qint32> out;
    for (const auto& [id, m] : members_)
        out << id;
    return out;
}

void ControlBase::addMember(qint32 dispid, const QString& name, int kinds, Handler handler)
{
    // A second registration under the same dispid replaces the first.
    members_[dispid] = Member{name, kinds, std::move(handler)};
}

bool ControlBase::invoke(qint32 dispid, CallKind kind, QVariantList& args, QVariant& result, Failure& failure)
{
    const auto it = members_.find(dispid);
    if (it == members_.end() || !(it->second.kinds & int(kind))) {
        failure = {kMemberNotFound, info_.name, QStringLiteral("Member not found")};
        return false;
    }
    // VbError derives from std::exception, so it must be caught first, or its own number and
    // source would be lost to 0x80004005.
    try {
        result = it->second.handler(kind, args);
        return true;
    } catch (const VbError& e) {
        failure = {e.number, e.source, e.description};
    } catch (const std::exception& e) {
        failure = {qint32(0x80004005u), info_.name, QString::fromLocal8Bit(e.what())};
    }
    return false;
}

bool ControlBase::invokeByName(const QString& name, CallKind kind, QVariantList& args, QVariant& result,
                               Failure& failure)
{
    // The map is ordered by dispid: if two members share a name and a kind, the lowest id wins.
    for (const auto& [id, m] : members_) {
        if (m.name == name && (m.kinds & int(kind)))
            return invoke(id, kind, args, result, failure);
    }
    failure = {438, info_.name, QStringLiteral("Object doesn't support this property or method")};
    return false;
}

bool ControlBase::readProperties(const QVariantMap& bag, Failure& failure)
{
    try {
        readBag(bag);
        return true;
    } catch (const VbError& e) {
        failure = {e.number, e.source, e.description};
    }
    return false;
}

} // namespace vornform
