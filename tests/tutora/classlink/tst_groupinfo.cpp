// The class and course record.

#include "message/groupinfo.h"

#include <QtTest>

// Checks GroupInfo's starting values, and that every field survives copy construction, assignment
// and a round trip through QVariant.
class TstGroupInfo : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void copyKeepsEveryField();
};

void TstGroupInfo::defaults()
{
    // A default GroupInfo has classState 3 and lessonType -1. Its other numbers are 0, its texts
    // are empty and its flags are false.
    const GroupInfo g;
    QCOMPARE(g.classState(), 3);
    QCOMPARE(g.lessonType(), -1);
    QVERIFY(g.id().isEmpty() && g.title().isEmpty() && g.tClass().isEmpty());
    QVERIFY(g.classType().isEmpty() && g.planEndTime().isEmpty());
    QCOMPARE(g.parentId(), 0);
    QCOMPARE(g.sort(), 0);
    QCOMPARE(g.isParent(), 0);
    QCOMPARE(g.status(), 0);
    QVERIFY(!g.isCanLook() && !g.isCompere() && !g.isCanSit());
}

void TstGroupInfo::copyKeepsEveryField()
{
    GroupInfo s;
    // Every text field gets a distinct value, so a getter that returns the wrong field breaks the
    // list comparison.
    const QStringList texts{"id", "title", "begin", "end", "actual", "grade", "gradeName",
                            "gradeType", "tClass", "className", "6", "subject", "subjectName",
                            "subjectType", "schoolType", "teacherId", "teacherName",
                            "parentTitle", "videoId", "planBegin", "planEnd"};
    s.setId(texts[0]); s.setTitle(texts[1]); s.setBeginTime(texts[2]); s.setEndTime(texts[3]);
    s.setActualTime(texts[4]); s.setGrade(texts[5]); s.setGradeName(texts[6]);
    s.setGradeType(texts[7]); s.setTClass(texts[8]); s.setClassName(texts[9]);
    s.setClassType(texts[10]); s.setSubject(texts[11]); s.setSubjectName(texts[12]);
    s.setSubjectType(texts[13]); s.setSchoolType(texts[14]); s.setTeacherId(texts[15]);
    s.setTeacherName(texts[16]); s.setParentTitle(texts[17]); s.setVideoId(texts[18]);
    s.setPlanBeginTime(texts[19]); s.setPlanEndTime(texts[20]);
    // Every number is set unlike its default (classState 0 against 3, lessonType 6 against -1), so
    // a field the copy skips fails the check.
    s.setIsParent(1); s.setStatus(2); s.setParentId(3); s.setViewingTimes(4); s.setSort(5);
    s.setCanLook(true); s.setCompere(true); s.setCanSit(true); s.setClassState(0);
    s.setLessonType(6);

    // Reads the 21 text getters in the same order the setters took from texts, then compares each
    // number and flag.
    auto check = [&texts](const GroupInfo &c) {
        const QStringList got{c.id(), c.title(), c.beginTime(), c.endTime(), c.actualTime(),
                              c.grade(), c.gradeName(), c.gradeType(), c.tClass(), c.className(),
                              c.classType(), c.subject(), c.subjectName(), c.subjectType(),
                              c.schoolType(), c.teacherId(), c.teacherName(), c.parentTitle(),
                              c.videoId(), c.planBeginTime(), c.planEndTime()};
        QCOMPARE(got, texts);
        QCOMPARE(c.isParent(), 1);
        QCOMPARE(c.status(), 2);
        QCOMPARE(c.parentId(), 3);
        QCOMPARE(c.viewingTimes(), 4);
        QCOMPARE(c.sort(), 5);
        QVERIFY(c.isCanLook() && c.isCompere() && c.isCanSit());
        QCOMPARE(c.classState(), 0);
        QCOMPARE(c.lessonType(), 6);
    };
    const GroupInfo copied(s);
    check(copied);
    GroupInfo assigned;
    assigned = s;
    check(assigned);
    // Through a signal argument, as the lists travel.
    const QVariant v = QVariant::fromValue(QList<GroupInfo>{s});
    // value() copies the list back out of the variant, so the check runs on a second-hand copy.
    check(v.value<QList<GroupInfo>>().first());
    // Copies do not share: changing the source leaves the copy alone.
    s.setTitle(QStringLiteral("changed"));
    QCOMPARE(copied.title(), QStringLiteral("title"));
}

QTEST_GUILESS_MAIN(TstGroupInfo)
#include "tst_groupinfo.moc"
