#pragma once
// How strongly pictures and videos are compressed before upload: "原始尺寸", "高质量", "中等",
// "低质量" over the section "image_save_level" ("raw", "high", "medium", "low").
#include "Shell/KVOneChoiceSetupViewController.h"

class KVImageSaveLevelTableViewController_WZ : public KVOneChoiceSetupViewController
{
    Q_OBJECT
public:
    explicit KVImageSaveLevelTableViewController_WZ(QObject *parent = nullptr);

protected:
    // "raw" row 0, "high" 1, "medium" 2, "low" 3; any other value (or none) row 0.
    int rowOfValue(const QString &value) const override;
};
