#pragma once
// What every object of the library shares: a QWidget that is also a vornform::Control,
// a dispatch table of members by DISPID, ambient properties from the host, and the
// engine's count of living controls.
#include "skin/engine/classtable.h"
#include "skin/vornformapi.h"

#include <QWidget>
#include <functional>
#include <map>

namespace vornform {

class ControlBase : public QWidget, public Control {
    Q_OBJECT
public:
    ControlBase(const ClassInfo& info, QWidget* parent);
    ~ControlBase() override;

    QWidget* widget() override { return this; }
    QString className() const override { return info_.name; }
    const ClassInfo& classInfo() const { return info_; }

    bool invoke(qint32 dispid, CallKind kind, QVariantList& args, QVariant& result, Failure& failure) override;
    void initNew() override {}
    bool readProperties(const QVariantMap& bag, Failure& failure) override;
    QVariantMap writeProperties() const override { return {}; }
    void setAmbient(const Ambient& ambient) override { ambient_ = ambient; }

    // The ambient properties with the host's defaults filled in.
    bool userMode() const { return ambient_.userMode; }
    QString displayName() const;
    QFont ambientFont() const;
    bool displayAsDefault() const { return ambient_.displayAsDefault; }

    // Dispatch ids of the members, for hosts and tests.
    QList<qint32> dispids() const;
    // A late-bound call: the member of that name (with case); error 438 when the
    // control has none of that kind.
    bool invokeByName(const QString& name, CallKind kind, QVariantList& args, QVariant& result, Failure& failure);

signals:
    void propertyChanged(const QString& key);
    // An event of the control's event interface, by dispatch id, with its arguments by
    // reference: a handler connected directly may change them, and the control acts
    // on what it leaves.
    void eventRaised(qint32 dispid, QVariantList& args);

protected:
    // A member: its handler gets the call kind and the arguments (by reference) and
    // returns the result; it raises VbError for a failure.
    using Handler = std::function<QVariant(CallKind, QVariantList&)>;
    void addMember(qint32 dispid, const QString& name, int kinds, Handler handler);
    // Bag reading of a control: throws VbError for a refused value.
    virtual void readBag(const QVariantMap& bag) {}
    // Raises an event: handlers run at once and may change `args`.
    void raiseEvent(qint32 dispid, QVariantList& args) { emit eventRaised(dispid, args); }

private:
    struct Member {
        QString name;
        int kinds;
        Handler handler;
    };
    const ClassInfo& info_;
    Ambient ambient_;
    std::map<qint32, Member> members_;
};

} // namespace vornform
