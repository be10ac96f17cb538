/*
 * Declares, as raw pointers, the widgets of the device check page, which setupUi builds on the
 * page passed to it. The struct holds no other state. Forward declarations suffice because
 * includers only store and pass these pointers. The full Qt headers are needed only where the
 * widgets are built or used.
 */
#pragma once

#include <QtGlobal>

class ComboBox;
class DeviceInfoLabel;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The widgets of the device check page, built in code under the object names the page and its
// style sheets refer to.
struct DeviceSetViewForm
{
    // Sets every pointer below. The struct gives them no default value, so they hold nothing
    // usable before this has run on a page.
    void setupUi(QWidget *page);

    QHBoxLayout *viewLayout;
    QStackedWidget *mainStackedWidget;
    QWidget *tipWidget;
    QVBoxLayout *tipLayout;
    QLabel *tipLabel;
    // The suffixes _0 to _5 on the ok and cancel buttons tell which page each belongs to, from the
    // tip page through the result page, in declaration order.
    QPushButton *okButton_0;
    QWidget *testWidget;
    QWidget *leftWidget;
    QPushButton *systemLeftButton;
    QPushButton *speakLeftButton;
    QPushButton *microLeftButton;
    QPushButton *videoLeftButton;
    QStackedWidget *stackedWidget;

    QWidget *systemPage;
    QVBoxLayout *systemLayout;
    DeviceInfoLabel *productWidget;
    DeviceInfoLabel *processorWidget;
    DeviceInfoLabel *memoryWidget;
    DeviceInfoLabel *diskWidget;
    DeviceInfoLabel *networkWidget;
    QPushButton *okButton_1;

    QWidget *speakPage;
    QVBoxLayout *speakLayout;
    ComboBox *speakComboBox;
    QSlider *speakSlider;
    QHBoxLayout *contect4Layout_2;
    QToolButton *speakButton;
    QPushButton *okButton_2;
    QPushButton *cancelButton_2;

    QWidget *microPage;
    QVBoxLayout *microLayout;
    ComboBox *microComboBox;
    QSlider *microSlider;
    QHBoxLayout *contect4Layout_3;
    QPushButton *microButton;
    QPushButton *okButton_3;
    QPushButton *cancelButton_3;

    QWidget *videoPage;
    QVBoxLayout *videoLayout;
    ComboBox *videoComboBox;
    QStackedWidget *videoStackedWidget;
    QVBoxLayout *videoLabelLayout;
    QVBoxLayout *videoCameraLayout;
    QPushButton *videoButton;
    QPushButton *okButton_4;
    QPushButton *cancelButton_4;

    QWidget *resultPage;
    QVBoxLayout *resultLayout;
    DeviceInfoLabel *result1Widget;
    DeviceInfoLabel *result2Widget;
    DeviceInfoLabel *result3Widget;
    DeviceInfoLabel *result4Widget;
    QPushButton *okButton_5;
    QPushButton *cancelButton_5;
};
