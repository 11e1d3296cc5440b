#include "Platform/Media/MediaProbe.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

void silenceLibraryLog()
{
    av_log_set_level(AV_LOG_FATAL);
}

std::optional<MediaProbe> MediaProbe::ofFile(const QString &path, QString *error)
{
    auto fail = [error](const QString &reason) -> std::optional<MediaProbe> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    silenceLibraryLog();
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return fail("cannot open " + path);
    std::unique_ptr<AVFormatContext *, void (*)(AVFormatContext **)> closer(&format, avformat_close_input);
    if (avformat_find_stream_info(format, nullptr) < 0)
        return fail("cannot read the streams of " + path);
    MediaProbe probe;
    probe.hasAudio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    probe.hasVideo = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        probe.duration = double(format->duration) / AV_TIME_BASE;
    return probe;
}
