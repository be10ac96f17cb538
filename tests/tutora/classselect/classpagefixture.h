#pragma once

#include "managerfixture.h"

#include "class/classinfowidget.h"
#include "class/classlistwidget.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>

// What the class page and the creation dialog tests share: a class-list reply built from rows,
// the cards a list shows, and a hand that answers every message box and keeps its text.
namespace ClassPageFixture {

struct Row
{
    int id = 0;
    int lessonType = 4;
    QString beginTime;
    QString teacherId = QStringLiteral("u1");
    QString gradeName = QStringLiteral("七年级");
    QString className = QStringLiteral("一班");
    QString title;  // empty: "第<id>课"
    QString teacherName = QStringLiteral("李老师");
    QString subjectName;
};

inline QString beginIn(qint64 seconds)
{
    return QDateTime::currentDateTime().addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// count lessons numbered from firstId, all starting in an hour.
inline QList<Row> rows(int count, int firstId = 1)
{
    QList<Row> out;
    for (int i = 0; i < count; ++i) {
        Row r;
        r.id = firstId + i;
        r.beginTime = beginIn(3600);
        out.append(r);
    }
    return out;
}

// The type-21 reply line for a list type.
inline QStringList listReply(const QString &type, const QList<Row> &rows)
{
    QJsonArray list;
    for (const Row &r : rows)
        list.append(QJsonObject{
            {"id", r.id}, {"title", r.title.isEmpty() ? QStringLiteral("第%1课").arg(r.id) : r.title},
            {"beginTime", r.beginTime}, {"gradeName", r.gradeName}, {"tClass", QStringLiteral("C%1").arg(r.id)},
            {"className", r.className}, {"teacherId", r.teacherId},
            {"teacherName", r.teacherName}, {"subjectName", r.subjectName}, {"parentId", 900 + r.id},
            {"sort", 1}, {"lessonType", r.lessonType}});
    return {"21", type, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))};
}

inline QList<ClassInfoWidget *> cards(ClassListWidget *list)
{
    QList<ClassInfoWidget *> out;
    for (int row = 0; list && row < list->count(); ++row)
        if (auto *card = qobject_cast<ClassInfoWidget *>(list->itemWidget(list->item(row))))
            out.append(card);
    return out;
}

// Answers every visible message box with Ok and keeps its text.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible()) {
                    texts.append(box->text());
                    box->done(QMessageBox::Ok);
                }
            }
        });
        timer.start(30);
    }
    QStringList texts;

private:
    QTimer timer;
};

} // namespace ClassPageFixture
