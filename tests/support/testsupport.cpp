#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <sys/stat.h>

namespace testsupport {

TempHome::TempHome()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    hadPrevious_ = qEnvironmentVariableIsSet("KAVREL_HOME");
    previous_ = qgetenv("KAVREL_HOME");
    qputenv("KAVREL_HOME", dir_.path().toLocal8Bit());
}

TempHome::~TempHome()
{
    if (hadPrevious_)
        qputenv("KAVREL_HOME", previous_);
    else
        qunsetenv("KAVREL_HOME");
}

QString TempHome::file(const QString& relative) const
{
    return QDir(dir_.path()).filePath(relative);
}

qint64 goneProcessId()
{
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    if (!pidMax.open(QIODevice::ReadOnly))
        return 0x7fffffff;
    return pidMax.readAll().trimmed().toLongLong();
}

QString fixture(const QString& name)
{
    const QByteArray root = qgetenv("KAVREL_FIXTURES");
    return QDir(QString::fromLocal8Bit(root)).filePath(name);
}

const char* nonRegularName(NonRegular kind)
{
    return kind == NonRegular::Fifo ? "a named pipe" : "a directory";
}

void makeNonRegular(const QString& path, NonRegular kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool made = kind == NonRegular::Fifo ? ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0
                                               : QDir().mkdir(path);
    if (!made)
        throw std::runtime_error("cannot make " + std::string(nonRegularName(kind)) + " at " + path.toStdString());
}

std::vector<std::uint8_t> readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

void writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

} // namespace testsupport
