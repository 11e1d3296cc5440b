/*
 * Supplies the titles, values and section of a two-row choice; titles and values pair by position,
 * so rowOfValue must keep to the same order.
 */
#include "Shell/KVImageBrowseSetupViewController.h"

#include "Platform/Core/KVLog.h"
#include "Storage/KVConfSection.h"

KVImageBrowseSetupViewController::KVImageBrowseSetupViewController(QObject *parent)
    : KVOneChoiceSetupViewController(QStringLiteral("图片浏览设置"), KVConfSection::ImageBrowseLevel,
                                     {QStringLiteral("原始图"), QStringLiteral("缩略图")},
                                     {QStringLiteral("raw"), QStringLiteral("thumb")}, parent)
{}

int KVImageBrowseSetupViewController::rowOfValue(const QString &value) const
{
    // An empty or unknown value therefore selects the thumbnails.
    return value == QLatin1String("raw") ? 0 : 1;
}

void KVImageBrowseSetupViewController::stored(bool ok)
{
    // A failed store is only logged here.
    if (!ok)
        kvLog(QStringLiteral("addSectionValue image_browse_level is failed !"));
}
