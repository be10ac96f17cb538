/*
 * Builds one 120-by-120 file tab: a checkable 90-pixel button with the file's icon and shortened
 * name, plus a small delete button in the top-right corner. The delete button stays hidden until
 * setDelBtnHidden shows it. Clicks on either button are sent on with the tab's fileIdAll, so
 * listeners learn which file was clicked without holding the widget. The file button's style sheet
 * switches between the normal look and a gradient that shows download progress.
 */
#include "course/coursefilebutton.h"

#include "course/courseresources.h"
#include "course/toolbutton.h"
#include "utils/globalvalues.h"
#include "utils/stringutil.h"

#include <QFileInfo>
#include <QIcon>
#include <QtDebug>

namespace {
const char *const kNormalStyle =
    "QToolButton{background-color:transparent;border:1px none grey;border-radius:3px;}"
    "QToolButton:hover{border:1px solid grey;background-color:#effff7}"
    "QToolButton:pressed{border:1px solid grey;background-color:#e0fff0}"
    "QToolButton:checked{border:1px solid grey;background-color:#d6ffeb}";
} // namespace

CourseFileButton::CourseFileButton(const QString &fia, const QString &name, QWidget *parent)
    : QWidget(parent), fileIdAll(fia), fileName(name), suffix(QFileInfo(name).suffix()),
      fileBtn(new ToolButton(this)), delBtn(new ToolButton(this))
{
    courseResourcesInitial();
    fileBtn->setGeometry(15, 15, 90, 90);
    fileBtn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    fileBtn->setText(buttonText(fileName, g_scaleFactor));
    fileBtn->setToolTip(StringUtil::plainToolTip(fileName));
    setBtnIcon();
    fileBtn->setCheckable(true);
    delBtn->setGeometry(90, 0, 30, 30);
    delBtn->setIcon(QIcon(QStringLiteral(":/clsrc/image/centerview/deletefile.png")));
    delBtn->setIconSize(QSize(30, 30));
    delBtn->hide();
    setNormalStyle();
    delBtn->setStyleSheet(QStringLiteral("QToolButton{background-color:transparent;}"));
    setFixedSize(120, 120);
    connect(fileBtn, &ToolButton::clicked, this, &CourseFileButton::onBtnLeftClicked);
    connect(fileBtn, &ToolButton::rightClicked, this, &CourseFileButton::onBtnRightClicked);
    connect(delBtn, &ToolButton::clicked, this, &CourseFileButton::onDelBtnClicked);
}

CourseFileButton::~CourseFileButton()
{
    // Deleting the children directly also takes them off this widget's child list, so Qt does not
    // delete them a second time.
    delete fileBtn;
    delete delBtn;
}

QString CourseFileButton::buttonText(const QString &name, double scaleFactor)
{
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suf = info.suffix();
    // The limits apply to the base name without its suffix. At a scale of 1.0, "ab.pdf" stays
    // whole, "notes.pdf" (5) becomes "notes\n.pdf", and "lecture.pdf" (7) becomes
    // "lecture\n...pdf". At 1.2 or more the limits fall to 4 and 5, so "lecture.pdf" becomes
    // "lectu\n...pdf".
    const bool large = scaleFactor >= 1.2;
    const int whole = large ? 4 : 5;
    const int cut = large ? 5 : 7;
    const int n = base.size();
    if (n < whole)
        return name;
    if (n >= cut)
        return base.left(cut) + "\n..." + suf;
    return base + "\n." + suf;
}

void CourseFileButton::setBtnIcon()
{
    // The table is built once for all buttons. Suffixes match without regard to case, so "PDF"
    // gets the pdf icon; an unknown suffix leaves the button without an icon and logs a warning.
    static const struct
    {
        QStringList suffixes;
        const char *icon;
    } icons[] = {{{"ppt", "pptx"}, ":/clsrc/image/centerview/ppt.png"},
                 {{"pdf"}, ":/clsrc/image/centerview/pdf.png"},
                 {{"doc", "docx"}, ":/clsrc/image/centerview/word.png"},
                 {{"png", "jpg"}, ":/clsrc/image/centerview/pic.png"},
                 {{"mpg", "avi", "mp4", "wmv", "rmvb", "flv", "3gp"}, ":/clsrc/image/centerview/video.png"},
                 {{"wav", "mp3", "m4a"}, ":/clsrc/image/centerview/audio.png"}};
    bool found = false;
    for (const auto &entry : icons) {
        if (entry.suffixes.contains(suffix, Qt::CaseInsensitive)) {
            fileBtn->setIcon(QIcon(QString::fromLatin1(entry.icon)));
            found = true;
            break;
        }
    }
    if (!found)
        qWarning().noquote() << "CourseFileButton::setBtnIcon unknow fileType:" << suffix;
    // The icon size is set whether or not an icon was found.
    fileBtn->setIconSize(QSize(40, 40));
}

bool CourseFileButton::isChecked() const
{
    return fileBtn->isChecked();
}

void CourseFileButton::setChecked(bool checked)
{
    fileBtn->setChecked(checked);
}

void CourseFileButton::setDelBtnHidden(bool hidden)
{
    delBtn->setHidden(hidden);
}

void CourseFileButton::setNormalStyle()
{
    fileBtn->setStyleSheet(QString::fromLatin1(kNormalStyle));
}

// perMille sets the gradient's end point x2 as a fraction of the width; for example, 250 gives x2
// = 0.25, so the fill fades out over the first quarter. This style replaces the normal one until
// setNormalStyle is called again.
void CourseFileButton::setProgress(int perMille)
{
    fileBtn->setStyleSheet(
        QStringLiteral("QToolButton{border:1px none grey;border-radius:3px;background-color:"
                       "QLinearGradient(x1:0, y1:0, x2:%1, y2:0,stop:0 #75f3ff,stop:1 transparent)};")
            .arg(QString::number(perMille / 1000.0, 'g')));
}

// These three slots add the tab's fileIdAll to a bare click before sending it on.
void CourseFileButton::onBtnLeftClicked()
{
    emit signalBtnLeftClicked(fileIdAll);
}

void CourseFileButton::onBtnRightClicked()
{
    emit signalBtnRightClicked(fileIdAll);
}

void CourseFileButton::onDelBtnClicked()
{
    emit signalDelBtnClicked(fileIdAll);
}
