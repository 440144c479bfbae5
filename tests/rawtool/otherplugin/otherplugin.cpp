// A valid Qt plugin that is not the skin library: Rondix loads it in place of
// VornForm.so and must refuse it with one clear line.
#include <QObject>
#include <QtPlugin>

class OtherPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.kavrel.test.OtherPlugin")
};

#include "otherplugin.moc"
