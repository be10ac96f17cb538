/*
 * Fills g_courseStudents from the web API's reply, turning each id field into stable text with
 * idText.
 */
#include "userinfo/coursestudents.h"

#include "utils/stringutil.h"

#include <QDebug>
#include <QVariant>

#include <cmath>

QMap<QString, QString> g_courseStudents;

QString CourseStudents::idText(const QVariant &value)
{
    switch (int(value.type())) {
    case QVariant::Int: case QVariant::LongLong:
        return QString::number(value.toLongLong());
    case QVariant::UInt: case QVariant::ULongLong:
        return QString::number(value.toULongLong());
    case QVariant::Double: {
        // A whole number is written without fraction or exponent.
        const double d = value.toDouble();
        // A double such as 1234567890.0 becomes "1234567890", while 2.5 stays "2.5", with up to 17
        // digits. The 9.2e18 bound keeps the value inside qint64 before the cast.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    default:
        return value.toString().trimmed();
    }
}

bool CourseStudents::storeReply(const QString &json)
{
    RecordList records;
    if (!StringUtil::httpJsonToList(json, records)) {
        qDebug() << "获取选课学生列表失败";
        return false;
    }
    for (const auto &record : records) {
        const QString userId = idText(record.value(QStringLiteral("userId")));
        // Records without a user id are skipped. A missing account id leaves empty text after the
        // comma.
        if (userId.isEmpty())
            continue;
        const QString accountId = idText(record.value(QStringLiteral("accountId")));
        g_courseStudents.insert(userId, record.value(QStringLiteral("userName")).toString() + ","
                                            + accountId);
    }
    return true;
}
