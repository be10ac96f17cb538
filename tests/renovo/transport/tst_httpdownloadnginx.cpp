/*
 * Tests the HTTP downloader against a local nginx server. initTestCase starts the server once and
 * creates a folder under its web root. Each test writes a file into that folder, asks the
 * downloader for the file's length, then downloads it into a temporary folder. It then checks the
 * finish codes, the size and the content. The large test also compares the progress total and an
 * MD5 taken while writing with one taken from the downloaded copy.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "httpdownload.h"
#include "nginxrunner.h"

namespace {

// Writes size bytes of a fixed pseudo-random pattern and returns their MD5.
QByteArray writePatternFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QByteArray();
    QCryptographicHash md5(QCryptographicHash::Md5);
    QByteArray block(1 << 20, '\0');
    // Fixed nonzero seed for an xorshift generator, so every run writes the same bytes; a zero
    // state would stay zero.
    quint64 state = 88172645463325252ULL;
    for (qint64 written = 0; written < size;) {
        // 1 << 20 is a multiple of 8, so the 131072 words fill the whole block with fresh values
        // each round.
        auto *words = reinterpret_cast<quint64 *>(block.data());
        for (int i = 0; i < block.size() / 8; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            words[i] = state;
        }
        // Only the last round can be partial: for 1.5 MiB, rounds write 1 MiB then 512 KiB. 200
        // MiB is exactly 200 full blocks.
        const int n = int(qMin<qint64>(block.size(), size - written));
        // Hashes exactly the bytes written, so the result matches an MD5 of the finished file.
        md5.addData(block.constData(), n);
        if (file.write(block.constData(), n) != n)
            return QByteArray();
        written += n;
    }
    return md5.result().toHex();
}

QByteArray md5OfFile(const QString &path)
{
    QFile file(path);
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !md5.addData(&file))
        return QByteArray();
    return md5.result().toHex();
}

} // namespace

class TestHttpDownloadNginx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void largeFile();
    void emptyFile();

private:
    NginxRunner m_nginx;
    QTemporaryDir m_dir;
};

void TestHttpDownloadNginx::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_nginx.start(), qPrintable(m_nginx.errorString()));
    QDir(m_nginx.wwwRoot()).mkpath("teacher/files");
}

void TestHttpDownloadNginx::largeFile()
{
    // 200 MiB = 209715200 bytes.
    const qint64 size = 200LL * 1024 * 1024;
    const QByteArray expected = writePatternFile(m_nginx.wwwRoot() + "/teacher/files/big.dat",
                                                 size);
    QVERIFY(!expected.isEmpty());
    const std::string url = m_nginx.httpUrl("/teacher/files/big.dat").toStdString();

    ZQ::HttpDownload download;
    unsigned long long length = 0;
    QVERIFY(download.getFileLength(&length, url));
    QCOMPARE(length, static_cast<unsigned long long>(size));

    unsigned long long received = 0;
    // Sums every chunk the downloader reports; the total must equal the file size, so no chunk is
    // missed or counted twice.
    download.setProgressCallback([&](int &chunk, unsigned long long &, unsigned long long &) {
        received += static_cast<unsigned long long>(chunk);
    });
    QList<int> codes;
    download.setFinishCallback([&](int code) { codes << code; });
    const QString local = m_dir.filePath("big.datkvln");
    QVERIFY(download.download(url, local.toStdString()));
    // The finish callback must fire exactly once, with code 0.
    QCOMPARE(codes, QList<int>{0});
    QCOMPARE(received, static_cast<unsigned long long>(size));
    QCOMPARE(QFileInfo(local).size(), size);
    QCOMPARE(md5OfFile(local), expected);
    // Removes both 200 MiB copies now rather than leaving them until the folders go away.
    QFile::remove(local);
    QFile::remove(m_nginx.wwwRoot() + "/teacher/files/big.dat");
}

void TestHttpDownloadNginx::emptyFile()
{
    QFile empty(m_nginx.wwwRoot() + "/teacher/files/empty.dll");
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    const std::string url = m_nginx.httpUrl("/teacher/files/empty.dll").toStdString();

    ZQ::HttpDownload download;
    // Starts nonzero, so a call that returns true without writing the length fails the compare.
    unsigned long long length = 99;
    QVERIFY(download.getFileLength(&length, url));
    QCOMPARE(length, 0ULL);

    const QString local = m_dir.filePath("empty.dllkvln");
    // A leftover local file with content; the download must leave it at zero bytes.
    QFile stale(local);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale bytes of an earlier try");
    stale.close();
    QList<int> codes;
    download.setFinishCallback([&](int code) { codes << code; });
    QVERIFY(download.download(url, local.toStdString()));
    QCOMPARE(codes, QList<int>{0});
    QVERIFY(QFile::exists(local));
    QCOMPARE(QFileInfo(local).size(), 0);
}

QTEST_GUILESS_MAIN(TestHttpDownloadNginx)
#include "tst_httpdownloadnginx.moc"
