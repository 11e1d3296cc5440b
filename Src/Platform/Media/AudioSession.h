#pragma once
// The shared audio session's category. A desktop has no session to share: the calls do nothing,
// and playback and recording work whatever the category.
class AudioSession
{
public:
    enum class Category { Playback, Record };
    static void setCategory(Category) {}
};
