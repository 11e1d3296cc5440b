#pragma once
// Full pictures or thumbnails in the picture previewer: "原始图" and "缩略图" over the section
// "image_browse_level" ("raw", "thumb").
#include "Shell/KVOneChoiceSetupViewController.h"

class KVImageBrowseSetupViewController : public KVOneChoiceSetupViewController
{
    Q_OBJECT
public:
    explicit KVImageBrowseSetupViewController(QObject *parent = nullptr);

protected:
    // "raw" row 0, any other value row 1.
    int rowOfValue(const QString &value) const override;
    void stored(bool ok) override;
};
