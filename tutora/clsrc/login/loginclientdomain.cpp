// The school-domain pages of the login window: a school's own domain replaces the hosts of the
// class server, the file server and the web API when the web API knows the school.
#include "login/loginclient.h"

#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"
#include "utils/stringutil.h"
#include "utils/weburl.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {
const QString kNoSchool = QStringLiteral("网校不存在");
const QString kHttpPrefix = QStringLiteral("http://");
} // namespace

void LoginClient::domainInitial()
{
    connect(ui->changeDnsBtn, &QPushButton::clicked, this, [this] { ui->loginStackedWidget->setCurrentIndex(1); });
    connect(ui->exitButton_2, &QPushButton::clicked, this, [this] { ui->loginStackedWidget->setCurrentIndex(0); });
    connect(ui->setDnsBtn, &QPushButton::clicked, this, &LoginClient::startDomainLookup);
    connect(ui->turnLoginBtn, &QPushButton::clicked, this, [this] {
        qInfo() << "g_socketHost:" << g_socketHost;
        ui->loginStackedWidget->setCurrentIndex(0);
    });
    if (g_httpClientManager)
        connect(g_httpClientManager, &HttpClientManager::signalGetProvider, this, &LoginClient::slotGetProvider);
    ui->changeDnsBtn->setStyleSheet(QStringLiteral(
        "QPushButton{color:#1896EA;}QPushButton:pressed{background-color:white;border:none;text-decoration:underline;}"));
}

void LoginClient::startDomainLookup()
{
    ui->setDnsBtn->setEnabled(false);
    const QString domain = ui->dnsEdit->text();
    if (domain.isEmpty() || !g_httpClientManager) {
        ui->dnsEdit->setPlaceholderText(QStringLiteral("请输入正确域名！"));
        ui->setDnsBtn->setEnabled(true);
        return;
    }
    // The lookup asks the typed domain itself; a lookup that stores nothing puts this back.
    baseBeforeLookup = g_httpClientManager->getBaseUrl();
    g_httpClientManager->setDnsUrl(domain);
    g_httpClientManager->sendGetProviderRequest(domain);
    qInfo() << "domain:" << domain;
}

void LoginClient::clearDns()
{
    ui->dnsEdit->clear();
    ui->dnsEdit->setPlaceholderText(QStringLiteral("请输入正确域名！"));
    ui->setDnsBtn->setEnabled(true);
}

void LoginClient::slotGetProvider(QString reply)
{
    LOG_ENTRY(Info);
    // Whatever the reply, the web API goes back to its host unless the school is stored.
    const QString before = baseBeforeLookup;
    baseBeforeLookup.clear();
    const auto restoreBase = [&before] {
        if (!before.isEmpty() && g_httpClientManager && before.startsWith(kHttpPrefix))
            g_httpClientManager->setDnsUrl(before.mid(kHttpPrefix.size()));
    };
    if (reply == QLatin1String("error")) {
        restoreBase();
        clearDns();
        return;
    }
    const QJsonObject object = StringUtil::stringToJsonObject(reply);
    const QString status = object.value(QStringLiteral("requestStatus")).toString();
    const QJsonValue body = object.value(QStringLiteral("requestBody"));
    // A refused lookup changes nothing, whatever body it carries.
    if (object.isEmpty() || status == QLatin1String("error") || !body.isObject()) {
        restoreBase();
        clearDns();
        return;
    }
    const QString schoolName = body.toObject().value(QStringLiteral("schoolName")).toString();
    const QString domain = body.toObject().value(QStringLiteral("doMainName")).toString();
    ui->dnsName->setText(QStringLiteral("网校域名: ") + domain);
    ui->dnsUrl->setText(QStringLiteral("网校名称: ") + schoolName);
    if (status == QLatin1String("success") && !domain.isEmpty() && schoolName != kNoSchool
        && HostName::isValid(domain)) {
        settings->setValue(QStringLiteral("domain/dns"), domain);
        g_socketHost = domain;
        g_fileHost = domain;
        g_httpHost = domain;
        qInfo() << "set dns ip success";
    } else {
        if (!domain.isEmpty() && !HostName::isValid(domain))
            qWarning() << "the school's domain is not a host name, not used";
        restoreBase();
    }
    ui->loginStackedWidget->setCurrentIndex(2);
    clearDns();
}
