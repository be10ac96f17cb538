/*
 * Builds one class card and fills it from a GroupInfo. The static cardText works out every text,
 * the tooltip and whether entering is allowed, using only the class and a given clock.
 * setGroupInfo copies that result into the labels and the button. The card keeps its own copy of
 * the class, so a click on the button can emit it whole.
 */
#include "class/classinfowidget.h"

#include "utils/logentry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Every text of a card comes from the class server: shown as text, never as markup.
ClassInfoWidget::ClassInfoWidget(int mode, QWidget *parent) : QWidget(parent), cardMode(mode)
{
    setObjectName(QStringLiteral("ClassInfoWidget"));
    resize(500, 100);
    // Without this attribute a plain QWidget subclass does not paint its style sheet background,
    // so the white card would not show. The disabled rule keeps the text black when the card is
    // disabled.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget{background-color:white;}QWidget::disabled{color:black;}"));

    auto *classInfoLayout = new QHBoxLayout(this);
    classInfoLayout->setObjectName(QStringLiteral("classInfoLayout"));
    classInfoLayout->setSpacing(30);
    classInfoLayout->setContentsMargins(20, 10, 20, 10);

    auto *classDetailLayout = new QVBoxLayout();
    classDetailLayout->setObjectName(QStringLiteral("classDetailLayout"));
    classDetailLayout->setSpacing(5);
    classDetailLayout->setContentsMargins(0, 5, 0, 5);

    auto *classTopLayout = new QHBoxLayout();
    classTopLayout->setObjectName(QStringLiteral("classTopLayout"));
    classTopLayout->setSpacing(15);
    classSubjectLabel = new QLabel(this);
    classSubjectLabel->setObjectName(QStringLiteral("classSubjectLabel"));
    classSubjectLabel->setTextFormat(Qt::PlainText);
    classSubjectLabel->setAlignment(Qt::AlignCenter);
    classSubjectLabel->setStyleSheet(QStringLiteral(
        "QLabel{border:1px solid #0081ff;border-radius:2px;color:#0081ff;font-size:10pt;padding:1px 4px;}"));
    classTitleLabel = new QLabel(this);
    classTitleLabel->setObjectName(QStringLiteral("classTitleLabel"));
    classTitleLabel->setTextFormat(Qt::PlainText);
    classTitleLabel->setStyleSheet(QStringLiteral("QLabel{font:16px;}"));
    classTopLayout->addWidget(classSubjectLabel);
    classTopLayout->addWidget(classTitleLabel);
    classTopLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto *infoLayout = new QVBoxLayout();
    infoLayout->setObjectName(QStringLiteral("infoLayout"));
    infoLayout->setSpacing(0);
    const QString grey = QStringLiteral("QLabel{font:14px;color:#666666;}");
    centerLabel = new QLabel(this);
    centerLabel->setObjectName(QStringLiteral("centerLabel"));
    centerLabel->setTextFormat(Qt::PlainText);
    centerLabel->setStyleSheet(grey);
    auto *classBottomLayout = new QHBoxLayout();
    classBottomLayout->setObjectName(QStringLiteral("classBottomLayout"));
    classBottomLayout->setSpacing(20);
    classInfoLabel = new QLabel(this);
    classInfoLabel->setObjectName(QStringLiteral("classInfoLabel"));
    classInfoLabel->setTextFormat(Qt::PlainText);
    classInfoLabel->setStyleSheet(grey);
    classBottomLayout->addWidget(classInfoLabel);
    classBottomLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    infoLayout->addWidget(centerLabel);
    infoLayout->addLayout(classBottomLayout);

    classDetailLayout->addLayout(classTopLayout);
    classDetailLayout->addLayout(infoLayout);
    // Stretch factor 1 lets the detail column take the spare width ahead of the class name,
    // lecturer and button on the right.
    classInfoLayout->addLayout(classDetailLayout, 1);
    classInfoLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    classNameLabel = new QLabel(this);
    classNameLabel->setObjectName(QStringLiteral("classNameLabel"));
    classNameLabel->setTextFormat(Qt::PlainText);
    classNameLabel->setStyleSheet(QStringLiteral("QLabel{font:14px;}"));
    classLectNameLabel = new QLabel(this);
    classLectNameLabel->setObjectName(QStringLiteral("classLectNameLabel"));
    classLectNameLabel->setTextFormat(Qt::PlainText);
    classLectNameLabel->setStyleSheet(QStringLiteral("QLabel{font:14px;}"));
    classInfoLayout->addWidget(classNameLabel);
    classInfoLayout->addWidget(classLectNameLabel);

    enterPushButton = new QPushButton(this);
    enterPushButton->setObjectName(QStringLiteral("enterPushButton"));
    enterPushButton->setFixedSize(90, 32);
    enterPushButton->setCursor(Qt::PointingHandCursor);
    enterPushButton->setStyleSheet(QStringLiteral(
        "QPushButton{color:#ff8214;font:14px;border:1px solid #ff8214;border-radius:14px;}"
        "QPushButton::hover{color:white;background-color:#ff8214;}"
        "QPushButton::disabled{color:#ffc18a;border-color:#ffc18a;}"));
    classInfoLayout->addWidget(enterPushButton);

    connect(enterPushButton, &QPushButton::clicked, this, &ClassInfoWidget::slotEnterButtonClicked);
}

ClassInfoWidget::~ClassInfoWidget() = default;

QString ClassInfoWidget::lessonTypeTag(int lessonType)
{
    // Type 3 has no case, so it falls to the default tag like any other unlisted value.
    switch (lessonType) {
    case 0:
        return QStringLiteral("公共班");
    case 1:
        return QStringLiteral("班级组");
    case 2:
        return QStringLiteral("辅导班");
    case 4:
        return QStringLiteral("在线课");
    case 5:
        return QStringLiteral("校务会");
    case 6:
        return QStringLiteral("家长会");
    case 7:
        return QStringLiteral("名师课");
    case 8:
        return QStringLiteral("辅导课");
    default:
        return QStringLiteral("临时课");
    }
}

ClassCardText ClassInfoWidget::cardText(const GroupInfo &info, int mode, const QDateTime &now)
{
    ClassCardText card;
    // A class with a subject name shows that name as its tag; otherwise the tag comes from the
    // lesson type, so type 6 with an empty subject gets the tag of case 6.
    card.subjectTag = info.subjectName().isEmpty() ? lessonTypeTag(info.lessonType())
                                                   : info.subjectName();
    // A non-empty parent title is preferred over the class's own title; in live mode that own
    // title still appears in the info line.
    card.title = info.parentTitle().isEmpty() ? info.title() : info.parentTitle();
    card.lecturer = info.teacherName();
    // The class label is filled when either name is present. With an empty grade and a class name
    // "A" the text is " A", the leading space coming from the empty grade.
    if (!info.gradeName().isEmpty() || !info.className().isEmpty()) {
        card.hasClassLabel = true;
        card.classLabel = QStringLiteral("%1 %2").arg(info.gradeName(), info.className());
    }

    // Series cards return here with enterEnabled left true and no tooltip, so the 24-hour rule
    // never applies to them.
    if (mode == SeriesMode) {
        card.centerText = QStringLiteral("系列课时间：");
        card.infoText = QStringLiteral("%1 至 %2").arg(info.planBeginTime(), info.planEndTime());
        card.buttonText = QStringLiteral("列表");
        return card;
    }

    card.centerText = QStringLiteral("课程预告：");
    // With a sort below 1 the info line is only the placeholder; otherwise it gives the lesson
    // number, its title and the begin time as the server sent it.
    card.infoText = info.sort() < 1 ? QStringLiteral("...")
                                    : QStringLiteral("第%1节 %2 开课时间：%3")
                                          .arg(QString::number(info.sort()), info.title(),
                                               info.beginTime());
    // The text must match beginTimeFormat exactly; any other shape gives an invalid time and takes
    // the branch below.
    const QDateTime start = QDateTime::fromString(info.beginTime(), QLatin1String(beginTimeFormat));
    if (!start.isValid()) {
        // The server's time is the only source of the opening rule; without it the teacher
        // must still be able to enter, so the card stays open.
        qWarning() << "the beginTime does not parse, the class stays enterable! id:" << info.id()
                   << "beginTime:" << info.beginTime();
    } else if (now < start.addSecs(-enterAheadSeconds)) {
        // Entering is blocked only while now is strictly earlier than 86400 seconds before the
        // start. For a start at 10:00:00, 09:59:59 the day before is blocked and 10:00:00 the day
        // before is allowed.
        card.enterEnabled = false;
        card.buttonToolTip = QStringLiteral("课程开始前24小时可以进入课堂");
    }
    // Types 5 and 6 get the meeting button text; every other type, unlisted ones included, gets
    // the class text.
    const bool meeting = info.lessonType() == 5 || info.lessonType() == 6;
    card.buttonText = meeting ? QStringLiteral("进入会议") : QStringLiteral("进入课堂");
    return card;
}

void ClassInfoWidget::setGroupInfo(const GroupInfo &value, const QDateTime &now)
{
    info = value;
    // The card is built from the stored copy, so the labels and groupInfo() always describe the
    // same class.
    const ClassCardText card = cardText(info, cardMode, now);
    classSubjectLabel->setText(card.subjectTag);
    classTitleLabel->setText(card.title);
    classLectNameLabel->setText(card.lecturer);
    // When the class has neither a grade nor a class name the label is left untouched, so a reused
    // card keeps its earlier class label.
    if (card.hasClassLabel)
        classNameLabel->setText(card.classLabel);
    centerLabel->setText(card.centerText);
    classInfoLabel->setText(card.infoText);
    enterPushButton->setText(card.buttonText);
    // The tooltip is set on every call; an empty one clears a tooltip left by an earlier blocked
    // class.
    enterPushButton->setToolTip(card.buttonToolTip);
    enterPushButton->setEnabled(card.enterEnabled);
}

void ClassInfoWidget::slotEnterButtonClicked()
{
    LOG_ENTRY(Debug) << "id:" << info.id() << "mode:" << cardMode;
    // The list forwards this signal straight to its own, so the whole stored class reaches whoever
    // handles entering.
    emit signalEnterButtonClicked(info);
}
