/*
 * Defines the process-wide values declared in globalvalues.h and gives each its starting state.
 * The endpoint hosts all start at the loopback address with fixed decimal ports, until the command
 * line or applyDomainHost replaces them. Login and class state start empty, with -1 marking an
 * unset user or class type. The media, RTC and pull ports start at 0, meaning no server is chosen
 * yet.
 */
#include "utils/globalvalues.h"

#include "utils/stringutil.h"

// Hosts are a deployment setting: a deployment passes the command-line options or the school
// domain ("domain/dns" in config.ini) replaces them. The built-in value never leaves the machine.
static const char *const kDefaultHost = "127.0.0.1";

QString g_socketHost = QString::fromLatin1(kDefaultHost);
QString g_socketPort = QStringLiteral("34126");
QString g_fileHost = QString::fromLatin1(kDefaultHost);
QString g_filePort = QStringLiteral("34127");
QString g_crashHost = QString::fromLatin1(kDefaultHost);
QString g_crashPort = QStringLiteral("11111");
QString g_httpHost = QString::fromLatin1(kDefaultHost);
QString g_httpPort = QStringLiteral("80");
bool g_autoRecord = true;

QString g_userId;
QString g_userName;
QString g_loginAccount;
QString g_loginPassword;
QString g_accountId;
QString g_loginSignId;
QString g_userPhone;
int g_userType = -1;

QString g_classId;
QString g_classTitle;
QString g_lessonTitle;
QString g_groupId;
QString g_className;
QString g_lectId;
QString g_lectName;
int g_parentId = 0;
int g_classType = -1;
QString g_recordId;

QString g_mediaHost;
quint16 g_mediaPort = 0;
QString g_rtcHost;
quint16 g_rtcPort = 0;
QString g_lessonMediaHost;
quint16 g_lessonMediaPort = 0;

double g_scaleFactor = 1.0;
bool g_timeOutOfSync = false;
bool g_boardShown = false;
// Drawn once during static initialisation as 10 random characters from kRandomAlphabet, so each
// run of the process has its own machine id.
QString g_machineId = StringUtil::randomString(10, QLatin1String(kRandomAlphabet));
QString g_appName;
QString g_appVersion;
QString g_logFilePath;
QString g_dbName = QStringLiteral("REderavData2");

SocketClientManager *g_socketClientManager = nullptr;
HttpClientManager *g_httpClientManager = nullptr;

// Readers and writers of g_pushing hold g_pushingLock; GlobalFunc::setPushing is the setter.
bool g_pushing = false;
QMutex g_pushingLock;

QString g_pushStreamId;
QString g_shareRtmpUrl;
bool g_shareRecording = false;
QString g_recordName;
bool g_recordError = false;
QStringList g_noTalkUserList;
QList<QPair<QString, QString>> g_chatPictureList;
QStringList g_coursePictureList;
QString g_defaultFileId = QStringLiteral("AAAA_A");
bool g_courseAreaFlag = false;
// -1 here marks no review lesson type chosen, as with g_userType and g_classType.
int g_reviewLessonType = -1;
int g_startCount = 0;
QString g_pullHost;
quint16 g_pullPort = 0;
QMutex g_pullOpenLock;
bool g_needBind = false;
bool g_isLect = false;
