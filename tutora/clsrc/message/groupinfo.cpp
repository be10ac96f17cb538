/*
 * Copy construction and assignment both go through copy(), which assigns each stored member in
 * turn; the default constructor and destructor keep the in-class defaults. Assignment skips copy()
 * when an object is assigned to itself.
 */
#include "message/groupinfo.h"

GroupInfo::GroupInfo() = default;

GroupInfo::GroupInfo(const GroupInfo &other)
{
    copy(other);
}

GroupInfo &GroupInfo::operator=(const GroupInfo &other)
{
    if (this != &other)
        copy(other);
    return *this;
}

GroupInfo::~GroupInfo() = default;

// Every member must appear here: one left out would keep this object's old value on assignment and
// its in-class default on copy construction.
void GroupInfo::copy(const GroupInfo &other)
{
    m_id = other.m_id;
    m_title = other.m_title;
    m_beginTime = other.m_beginTime;
    m_endTime = other.m_endTime;
    m_actualTime = other.m_actualTime;
    m_grade = other.m_grade;
    m_gradeName = other.m_gradeName;
    m_gradeType = other.m_gradeType;
    m_tClass = other.m_tClass;
    m_className = other.m_className;
    m_classType = other.m_classType;
    m_subject = other.m_subject;
    m_subjectName = other.m_subjectName;
    m_subjectType = other.m_subjectType;
    m_schoolType = other.m_schoolType;
    m_teacherId = other.m_teacherId;
    m_teacherName = other.m_teacherName;
    m_parentTitle = other.m_parentTitle;
    m_videoId = other.m_videoId;
    m_planBeginTime = other.m_planBeginTime;
    m_planEndTime = other.m_planEndTime;
    m_isParent = other.m_isParent;
    m_status = other.m_status;
    m_parentId = other.m_parentId;
    m_viewingTimes = other.m_viewingTimes;
    m_sort = other.m_sort;
    m_isCanLook = other.m_isCanLook;
    m_isCompere = other.m_isCompere;
    m_isCanSit = other.m_isCanSit;
    m_classState = other.m_classState;
    m_lessonType = other.m_lessonType;
}
