/*
 * Supplies a one-choice settings screen with titles and stored values in matching order, so that a
 * row's position links the two.
 */
#include "UIFrameworks/WZ/KVImageSaveLevelTableViewController_WZ.h"

#include "Storage/KVConfSection.h"

namespace {
const QStringList levels{QStringLiteral("raw"), QStringLiteral("high"), QStringLiteral("medium"),
                         QStringLiteral("low")};
}

KVImageSaveLevelTableViewController_WZ::KVImageSaveLevelTableViewController_WZ(QObject *parent)
    : KVOneChoiceSetupViewController(QStringLiteral("图像视频上传压缩等级"), KVConfSection::ImageSaveLevel,
                                     {QStringLiteral("原始尺寸"), QStringLiteral("高质量"), QStringLiteral("中等"),
                                      QStringLiteral("低质量")},
                                     levels, parent)
{}

int KVImageSaveLevelTableViewController_WZ::rowOfValue(const QString &value) const
{
    // indexOf gives -1 for an unknown value, which max raises to 0; "medium" gives 2.
    return std::max(0, int(levels.indexOf(value)));
}
