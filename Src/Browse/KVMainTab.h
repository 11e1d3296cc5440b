#pragma once
// The main tabs of both shells, by their positions in the Brenmo edition; the other editions have
// no TV-space tab, so the later tabs sit one place further left (KVMainTabPosition).
enum class KVMainTab : int { Files = 0, TVSpace = 1, Upload = 2, Favourites = 3, Settings = 4 };
