#pragma once
// One row of the upload list: the status icon, the file name, and either the status text (mode 0)
// or the progress bar of the row being sent (mode 1).
#include "Platform/UI/TableViewCell.h"

class ImageView;
class Label;
class ProgressView;

class KVUploadTasksTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit KVUploadTasksTableViewCell(const QString &reuseIdentifier);

    int mode() const { return m_mode; }
    // 0: the status text; 1: the progress bar; any other value is only stored.
    void setMode(int mode);

    ProgressView *progressView() const { return m_progressView; }
    ImageView *leftImageView() const { return m_leftImageView; }
    Label *fileNameLabel() const { return m_fileNameLabel; }
    Label *statusLabel() const { return m_statusLabel; }

protected:
    void layoutSubviews() override;

private:
    int m_mode = 0;
    ProgressView *m_progressView;
    ImageView *m_leftImageView;
    Label *m_fileNameLabel;
    Label *m_statusLabel;
};
