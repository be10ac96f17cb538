#pragma once

#include <QHash>
#include <QPushButton>
#include <QString>

// The review page's button that opens the recording uploads; it fills green with the average
// progress of the uploads it has heard of and shows that average as its text, or that the last
// upload it heard of failed.
class UploadButton : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY(UploadButton)

public:
    explicit UploadButton(QWidget *parent = nullptr);
    ~UploadButton() override;

    int average() const { return averagePerMille; }

public slots:
    void slotSetProgress(QString fileId, int perMille);
    // That upload has failed: it leaves the average, the fill shows only the uploads still
    // running, and the button says so until the next progress of an upload.
    void slotSetFailed(QString fileId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHash<QString, int> progressById;
    int averagePerMille = 1000;
};
