#pragma once
// Small questions the shells ask of screens whatever maker made them.
#include "Model/KVFileListItemDesc.h"

// A screen that shows one item (a previewer, a player, a placeholder): the tablet split view asks
// it after a deletion whether it shows the deleted item.
class KVShowsItem
{
public:
    virtual ~KVShowsItem() = default;
    virtual KVFileListItemDescPtr shownItem() const = 0;
};

// The favourites list: the tablet split view has it re-read the store after a file was kept.
class KVReloadable
{
public:
    virtual ~KVReloadable() = default;
    virtual void reloadLocalDisk() = 0;
};
