#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A temporary install folder for whole runs of the built updater: the stand-in client as
// "Tutora.exe", files put in place, an update folder to serve, and a snapshot of the folder
// to compare before and after.
class FlowFixture final
{
public:
    struct Run
    {
        bool finished = false;
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::NormalExit;
        qint64 elapsedMs = 0;
        QByteArray output;
    };

    FlowFixture();

    bool isValid() const { return m_install && m_install->isValid(); }
    QString install() const { return m_install->path(); }
    QString path(const QString &relative) const { return install() + QLatin1Char('/') + relative; }

    // Writes a file below the install folder (folders made as needed).
    void put(const QString &relative, const QByteArray &content, int mode = 0644);
    // Copies a program below the install folder, optionally with bytes appended (still runs).
    void putProgram(const QString &source, const QString &relative, const QByteArray &tail = {});
    QByteArray read(const QString &relative) const;

    // relative path -> "mode md5" for files, "<dir>" for folders, "-> target" for links.
    // The stand-in's own record and the update log are left out.
    QMap<QString, QString> snapshot(bool withFolders = true) const;

    // Runs the updater in the install folder and waits for it.
    Run runUpdater(const QStringList &arguments, const QProcessEnvironment &extra = {},
                   const QString &program = QString(), int timeoutMs = 60000) const;
    // Every start recorded by the stand-in client: waits up to waitMs for the first one.
    QStringList clientStarts(int waitMs = 3000) const;
    QString log() const;

    static QByteArray md5(const QByteArray &data);
    static QByteArray fileMd5(const QString &path);
    static QString updaterPath();
    // The list form of a path below the working folder: ".\\" + rest with backslashes.
    static QString listName(const QString &relative);
    // An update list naming the files (list name -> md5) and the libraries to keep.
    static QByteArray updateList(const QMap<QString, QByteArray> &files,
                                 const QStringList &libraries, const QString &version = "2.1.0");

private:
    std::unique_ptr<QTemporaryDir> m_install;
};
