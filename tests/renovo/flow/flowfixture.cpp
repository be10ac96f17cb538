#include "flowfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

#include "testenv.h"

FlowFixture::FlowFixture()
    : m_install(std::make_unique<QTemporaryDir>())
{
    if (isValid())
        putProgram(QStringLiteral(STANDIN_BIN), QStringLiteral("Tutora.exe"));
}

void FlowFixture::put(const QString &relative, const QByteArray &content, int mode)
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(content);
    out.close();
    ::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(mode));
}

void FlowFixture::putProgram(const QString &source, const QString &relative, const QByteArray &tail)
{
    QFile in(source);
    QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    put(relative, bytes + tail, 0755);
}

QByteArray FlowFixture::read(const QString &relative) const
{
    QFile in(path(relative));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QMap<QString, QString> FlowFixture::snapshot(bool withFolders) const
{
    QMap<QString, QString> entries;
    QDirIterator it(install(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(install()).relativeFilePath(file);
        if (relative == QLatin1String("standin.log") || relative == QLatin1String("updatelog.txt"))
            continue;
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            entries[relative] = QStringLiteral("-> ") + info.symLinkTarget();
        } else if (info.isDir()) {
            if (withFolders)
                entries[relative] = QStringLiteral("<dir>");
        } else {
            struct stat st;
            ::stat(QFile::encodeName(file).constData(), &st);
            entries[relative] = QString::number(st.st_mode & 0777, 8) + QLatin1Char(' ')
                                + QString::fromLatin1(fileMd5(file));
        }
    }
    return entries;
}

FlowFixture::Run FlowFixture::runUpdater(const QStringList &arguments,
                                         const QProcessEnvironment &extra, const QString &program,
                                         int timeoutMs) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(install());
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program.isEmpty() ? updaterPath() : program, arguments);
    Run run;
    run.finished = process.waitForFinished(timeoutMs);
    run.elapsedMs = timer.elapsed();
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.output = process.readAll();
    return run;
}

QStringList FlowFixture::clientStarts(int waitMs) const
{
    const auto lines = [this] {
        return QString::fromUtf8(read(QStringLiteral("standin.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QElapsedTimer timer;
    timer.start();
    while (lines().isEmpty() && timer.elapsed() < waitMs)
        QThread::msleep(20);
    // A second start would show by now.
    QThread::msleep(300);
    return lines();
}

QString FlowFixture::log() const
{
    return QString::fromUtf8(read(QStringLiteral("updatelog.txt")));
}

QByteArray FlowFixture::md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray FlowFixture::fileMd5(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&in);
    return hash.result().toHex();
}

QString FlowFixture::updaterPath()
{
    return TestEnv::programPath("RENOVO_BIN");
}

QString FlowFixture::listName(const QString &relative)
{
    QString rest = relative;
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QStringLiteral(".\\\\") + rest;
}

QByteArray FlowFixture::updateList(const QMap<QString, QByteArray> &files,
                                   const QStringList &libraries, const QString &version)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<AutoUpdater>\n  <Complete>\n";
    for (const QString &library : libraries)
        xml += "    <eachFile dllPath=\"" + library.toUtf8() + "\"/>\n";
    xml += "  </Complete>\n  <Files version=\"" + version.toUtf8() + "\">\n";
    for (auto it = files.begin(); it != files.end(); ++it)
        xml += "    <file name=\"" + it.key().toUtf8() + "\" md5=\"" + it.value() + "\"/>\n";
    xml += "  </Files>\n</AutoUpdater>\n";
    return xml;
}
