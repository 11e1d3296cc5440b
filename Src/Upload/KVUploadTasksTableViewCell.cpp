/*
 * Builds the four views of an upload row once and places them again at each layout pass. The
 * status text and the progress bar share the space under the file name, so setMode shows one and
 * hides the other.
 */
#include "Upload/KVUploadTasksTableViewCell.h"

#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ProgressView.h"
#include "Platform/UI/View.h"

KVUploadTasksTableViewCell::KVUploadTasksTableViewCell(const QString &reuseIdentifier)
    : TableViewCell(TableViewCell::Default, reuseIdentifier)
    , m_progressView(new ProgressView(ProgressView::Default, contentView()))
    , m_leftImageView(new ImageView(contentView()))
    , m_fileNameLabel(new Label(contentView()))
    , m_statusLabel(new Label(contentView()))
{
    m_leftImageView->setContentMode(ImageView::Center);
    m_fileNameLabel->setFont(View::boldSystemFont(14));
    m_fileNameLabel->setTextColor(QColor(0x26, 0x2b, 0x33));
    m_statusLabel->setFont(View::systemFont(12));
    m_statusLabel->setTextColor(QColor(0x6b, 0x77, 0x84));
    // Hides the bar from the start, so a new cell never shows both.
    setMode(0);
}

void KVUploadTasksTableViewCell::setMode(int mode)
{
    m_mode = mode;
    if (mode == 0) {
        m_statusLabel->show();
        m_progressView->hide();
    } else if (mode == 1) {
        m_statusLabel->hide();
        m_progressView->show();
    }
}

void KVUploadTasksTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const QRect bounds = View::bounds(contentView());
    const int left = 44;
    // Centres the icon vertically: a content height of 48 gives a top of 12. It ends at x 34, ten
    // points before the texts.
    View::setFrame(m_leftImageView, {10, (bounds.height() - 24) / 2, 24, 24});
    View::setFrame(m_fileNameLabel, {left, 4, bounds.width() - left - 10, 20});
    View::setFrame(m_statusLabel, {left, 24, bounds.width() - left - 10, 16});
    // Lies from y 30 to 39, within the 24 to 40 of the status text.
    View::setFrame(m_progressView, {left, 30, bounds.width() - left - 16, 9});
}
