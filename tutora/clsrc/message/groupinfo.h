/*
 * Declares GroupInfo as a plain value record: ids, names and times are held as QString, flags and
 * counters as int or bool, and each has a getter that returns a copy and a setter. Copying goes
 * through copy() in the matching source file. The two Q_DECLARE_METATYPE lines let single records
 * and lists of them be held in QVariant.
 */
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One class, lesson, course or subject entry of the class server's list replies and of the
// lesson-review lists. Each list fills the members it knows; the rest keep their defaults.
class GroupInfo
{
public:
    GroupInfo();
    GroupInfo(const GroupInfo &other);
    // Returns *this so assignments can chain; assigning an object to itself leaves it as it was.
    GroupInfo &operator=(const GroupInfo &other);
    // Virtual so that an object of a derived type can be destroyed through a GroupInfo pointer.
    virtual ~GroupInfo();

    // Public so callers can overwrite an existing record in place with another's values; the copy
    // constructor and assignment use it too.
    void copy(const GroupInfo &other);

    // Getters return QString by value; Qt's implicit sharing keeps such copies cheap until one
    // side is changed.
    QString id() const { return m_id; }
    void setId(const QString &value) { m_id = value; }
    QString title() const { return m_title; }
    void setTitle(const QString &value) { m_title = value; }
    QString beginTime() const { return m_beginTime; }
    void setBeginTime(const QString &value) { m_beginTime = value; }
    QString endTime() const { return m_endTime; }
    void setEndTime(const QString &value) { m_endTime = value; }
    QString actualTime() const { return m_actualTime; }
    void setActualTime(const QString &value) { m_actualTime = value; }
    QString grade() const { return m_grade; }
    void setGrade(const QString &value) { m_grade = value; }
    QString gradeName() const { return m_gradeName; }
    void setGradeName(const QString &value) { m_gradeName = value; }
    QString gradeType() const { return m_gradeType; }
    void setGradeType(const QString &value) { m_gradeType = value; }
    QString tClass() const { return m_tClass; }
    void setTClass(const QString &value) { m_tClass = value; }
    QString className() const { return m_className; }
    void setClassName(const QString &value) { m_className = value; }
    QString classType() const { return m_classType; }
    void setClassType(const QString &value) { m_classType = value; }
    QString subject() const { return m_subject; }
    void setSubject(const QString &value) { m_subject = value; }
    QString subjectName() const { return m_subjectName; }
    void setSubjectName(const QString &value) { m_subjectName = value; }
    QString subjectType() const { return m_subjectType; }
    void setSubjectType(const QString &value) { m_subjectType = value; }
    QString schoolType() const { return m_schoolType; }
    void setSchoolType(const QString &value) { m_schoolType = value; }
    QString teacherId() const { return m_teacherId; }
    void setTeacherId(const QString &value) { m_teacherId = value; }
    QString teacherName() const { return m_teacherName; }
    void setTeacherName(const QString &value) { m_teacherName = value; }
    QString parentTitle() const { return m_parentTitle; }
    void setParentTitle(const QString &value) { m_parentTitle = value; }
    QString videoId() const { return m_videoId; }
    void setVideoId(const QString &value) { m_videoId = value; }
    QString planBeginTime() const { return m_planBeginTime; }
    void setPlanBeginTime(const QString &value) { m_planBeginTime = value; }
    QString planEndTime() const { return m_planEndTime; }
    void setPlanEndTime(const QString &value) { m_planEndTime = value; }
    int isParent() const { return m_isParent; }
    void setIsParent(int value) { m_isParent = value; }
    int status() const { return m_status; }
    void setStatus(int value) { m_status = value; }
    int parentId() const { return m_parentId; }
    void setParentId(int value) { m_parentId = value; }
    int viewingTimes() const { return m_viewingTimes; }
    void setViewingTimes(int value) { m_viewingTimes = value; }
    int sort() const { return m_sort; }
    void setSort(int value) { m_sort = value; }
    // The bool setters drop the "is" of their getters: isCanLook pairs with setCanLook, isCompere
    // with setCompere and isCanSit with setCanSit.
    bool isCanLook() const { return m_isCanLook; }
    void setCanLook(bool value) { m_isCanLook = value; }
    bool isCompere() const { return m_isCompere; }
    void setCompere(bool value) { m_isCompere = value; }
    bool isCanSit() const { return m_isCanSit; }
    void setCanSit(bool value) { m_isCanSit = value; }
    int classState() const { return m_classState; }
    void setClassState(int value) { m_classState = value; }
    int lessonType() const { return m_lessonType; }
    void setLessonType(int value) { m_lessonType = value; }

private:
    // String members start as null QStrings, so a field that no list filled reports isNull() and
    // isEmpty() as true.
    QString m_id;
    QString m_title;
    QString m_beginTime;
    QString m_endTime;
    QString m_actualTime;
    QString m_grade;
    QString m_gradeName;
    QString m_gradeType;
    QString m_tClass;
    QString m_className;
    QString m_classType;
    QString m_subject;
    QString m_subjectName;
    QString m_subjectType;
    QString m_schoolType;
    QString m_teacherId;
    QString m_teacherName;
    QString m_parentTitle;
    QString m_videoId;
    QString m_planBeginTime;
    QString m_planEndTime;
    // Numeric members and flags start at zero or false, except the last two.
    int m_isParent = 0;
    int m_status = 0;
    int m_parentId = 0;
    int m_viewingTimes = 0;
    int m_sort = 0;
    bool m_isCanLook = false;
    bool m_isCompere = false;
    bool m_isCanSit = false;
    // Starts at 3, not 0, so a record whose list carried no class state reports 3.
    int m_classState = 3;
    // Starts at -1, so a record whose list set no lesson type can be told from one set to 0 or
    // more.
    int m_lessonType = -1;
};

// Registering the type with the meta-type system needs the public default constructor, copy
// constructor and destructor declared above.
Q_DECLARE_METATYPE(GroupInfo)
Q_DECLARE_METATYPE(QList<GroupInfo>)
