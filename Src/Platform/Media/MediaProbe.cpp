/*
 * Reads facts and a first picture from media files through FFmpeg's libraries. Both
 * MediaProbe::ofFile() and firstVideoFrame() open the container, hand it to a scoped closer and
 * look up streams; the second goes on to decode packets until imageOfFrame() can turn a frame into
 * an RGB image. Everything runs synchronously on the calling thread, and the only state touched
 * outside a call is FFmpeg's process-wide log level.
 */
#include "Platform/Media/MediaProbe.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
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
    // A failed open frees the context and sets the pointer to null itself, so the closer is needed
    // only from here on.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return fail("cannot open " + path);
    // Holds the address of the local pointer, as avformat_close_input() expects, and closes the
    // file on every return below.
    std::unique_ptr<AVFormatContext *, void (*)(AVFormatContext **)> closer(&format, avformat_close_input);
    if (avformat_find_stream_info(format, nullptr) < 0)
        return fail("cannot read the streams of " + path);
    MediaProbe probe;
    probe.hasAudio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    probe.hasVideo = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
    // The duration counts in units of 1/AV_TIME_BASE, microseconds: 12500000 becomes 12.5 seconds.
    // An unknown or non-positive value leaves the default 0.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        probe.duration = double(format->duration) / AV_TIME_BASE;
    return probe;
}

namespace {

// Planar 8-bit YUV (limited or full range, BT.601) to RGB.
QImage imageOfFrame(const AVFrame *frame)
{
    const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    // The loops below index three separate planes of single bytes. Formats such as NV12, which
    // interleave both chroma components in plane 1, fail the last test and give a null image.
    if (!format || !(format->flags & AV_PIX_FMT_FLAG_PLANAR) || (format->flags & AV_PIX_FMT_FLAG_RGB) ||
        format->nb_components < 3 || format->comp[0].depth != 8 || format->comp[1].plane != 1 ||
        format->comp[2].plane != 2)
        return {};
    // The YUVJ formats mean full range by definition, even when color_range is not set.
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P ||
                           frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUVJ444P;
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    for (int y = 0; y < frame->height; ++y) {
        // Rows are found through linesize, not width, because decoders may pad them.
        const uint8_t *luma = frame->data[0] + y * frame->linesize[0];
        // Chroma may be stored at a lower resolution. With 4:2:0 the shift is 1, so picture rows 6
        // and 7 both read chroma row 3; columns work alike.
        const int cy = y >> format->log2_chroma_h;
        const uint8_t *u = frame->data[1] + cy * frame->linesize[1];
        const uint8_t *v = frame->data[2] + cy * frame->linesize[2];
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < frame->width; ++x) {
            const int cx = x >> format->log2_chroma_w;
            // Limited range is stretched to the full scale: luma 16 gives 0 and 235 gives (235 -
            // 16) * 255 / 219 = 255. Chroma is centred on 128, so 240 gives 127.5.
            const double l = fullRange ? luma[x] : (luma[x] - 16) * 255.0 / 219;
            const double cb = (u[cx] - 128) * (fullRange ? 1.0 : 255.0 / 224);
            const double cr = (v[cx] - 128) * (fullRange ? 1.0 : 255.0 / 224);
            // Valid YUV triples can fall outside the RGB cube, so each channel is cut to 0..255.
            auto clamp = [](double c) { return int(std::clamp(c, 0.0, 255.0)); };
            out[x] = qRgb(clamp(l + 1.402 * cr), clamp(l - 0.344136 * cb - 0.714136 * cr), clamp(l + 1.772 * cb));
        }
    }
    return image;
}

} // namespace

QImage firstVideoFrame(const QString &path)
{
    silenceLibraryLog();
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return {};
    std::unique_ptr<AVFormatContext *, void (*)(AVFormatContext **)> closer(&format, avformat_close_input);
    const AVCodec *codec = nullptr;
    const int index = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                          : -1;
    if (index < 0 || !codec)
        return {};
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    QImage image;
    bool ok = decoder && packet && frame &&
              avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) >= 0 &&
              avcodec_open2(decoder, codec, nullptr) >= 0;
    // A bounded search: a broken file must not keep a thumbnail reader busy.
    for (int packets = 0; ok && image.isNull() && packets < 500; ++packets) {
        const bool more = av_read_frame(format, packet) >= 0;
        // Packets of other streams are skipped but count towards the limit. At the end of the file
        // a null packet tells the decoder to release frames it is still holding.
        if (!more || packet->stream_index == index)
            ok = avcodec_send_packet(decoder, more ? packet : nullptr) >= 0;
        // The packet is reused, so its data must be released after every read.
        av_packet_unref(packet);
        // A negative answer usually means the decoder needs more input, so it does not clear ok
        // and the loop reads on.
        if (ok && avcodec_receive_frame(decoder, frame) >= 0)
            image = imageOfFrame(frame);
        if (!more)
            break;
    }
    // These calls accept null pointers, so this one path also cleans up after a failed allocation.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return image;
}
