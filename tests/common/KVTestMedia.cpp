/*
 * Generates small media files and measures audio files by decoding them. writeWav assembles its
 * bytes by hand, while writeMovie and probeAudio drive the FFmpeg libraries. Those two carry an ok
 * flag through their steps, so that after a failure the remaining work is skipped but the shared
 * cleanup at the end still runs. The functions keep no state between calls.
 */
#include "common/KVTestMedia.h"

#include <QFile>
#include <QtEndian>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace KVTestMedia {

bool writeWav(const QString &path, double seconds, int sampleRate, int channels)
{
    // A fraction of a frame is cut off. Half a second at 44100 Hz gives 22050 frames, which in
    // stereo take 88200 bytes.
    const int frames = int(seconds * sampleRate);
    QByteArray pcm(frames * channels * 2, Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        // A 440 Hz tone peaking at 12000 of 32767, well short of clipping; each channel gets the
        // same value.
        const auto value = qint16(12000 * std::sin(2 * M_PI * 440 * i / sampleRate));
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = qToLittleEndian(value);
    }
    auto le32 = [](quint32 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<char *>(&v), 4); };
    auto le16 = [](quint16 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<char *>(&v), 2); };
    // The RIFF size counts what follows its own field: 36 header bytes plus the samples. For 44100
    // Hz mono the byte rate is 88200 and the block size 2.
    QByteArray wav = "RIFF" + le32(36 + pcm.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(channels) +
                     le32(sampleRate) + le32(sampleRate * channels * 2) + le16(channels * 2) + le16(16) +
                     "data" + le32(pcm.size()) + pcm;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

bool writeMovie(const QString &path, double seconds)
{
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext *format = nullptr;
    // The container is named explicitly, so the file's extension does not decide it.
    if (avformat_alloc_output_context2(&format, nullptr, "mp4", name.constData()) < 0)
        return false;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream *stream = avformat_new_stream(format, nullptr);
    AVCodecContext *encoder = avcodec_alloc_context3(codec);
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    bool ok = codec && stream && encoder && frame && packet;
    if (ok) {
        encoder->width = 64;
        encoder->height = 48;
        encoder->time_base = {1, 10};
        encoder->framerate = {10, 1};
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->gop_size = 5;
        encoder->bit_rate = 100000;
        // MP4 stores the codec's headers once in the container rather than in the packets. The
        // flag has to be set before the encoder is opened.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The parameters are copied only after opening, when the encoder has produced the header
        // data that the stream must carry.
        ok = avcodec_open2(encoder, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
        stream->time_base = encoder->time_base;
    }
    ok = ok && avio_open(&format->pb, name.constData(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(format, nullptr) >= 0;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 64;
    frame->height = 48;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    // Takes the packets that are ready and stops when the encoder wants more input or is finished.
    // av_interleaved_write_frame takes over the packet's data, so the same packet can be used
    // again.
    auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) >= 0) {
            // avformat_write_header may have replaced the stream's time base, so the encoder's
            // ticks are converted. With a stream base of 1/10240, frame 3 at 1/10 s becomes 3072.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ok = ok && av_interleaved_write_frame(format, packet) >= 0;
        }
    };
    const int frames = int(seconds * 10);
    // Goes one step past the last frame: for one second, i = 0 to 9 send pictures and i = 10 sends
    // null, which makes the encoder give up the packets it still holds.
    for (int i = 0; ok && i <= frames; ++i) {
        if (i < frames) {
            // The encoder may still refer to the previous picture's buffer; this gives the frame a
            // buffer of its own before it is overwritten.
            ok = av_frame_make_writable(frame) >= 0;
            for (int plane = 0; ok && plane < 3; ++plane) {
                // In YUV 4:2:0 the two colour planes are half as wide and high, 32x24. They stay
                // at the neutral 128, so the picture is grey and its brightness changes per frame:
                // frame 12 gets 276 % 256 = 20. Rows are filled one by one because linesize may
                // exceed the visible width.
                const int rows = plane ? 24 : 48;
                for (int y = 0; y < rows; ++y)
                    memset(frame->data[plane] + y * frame->linesize[plane], plane ? 128 : (i * 23) % 256,
                           plane ? 32 : 64);
            }
            frame->pts = i;
        }
        ok = ok && avcodec_send_frame(encoder, i < frames ? frame : nullptr) >= 0;
        drain();
    }
    ok = ok && av_write_trailer(format) >= 0;
    // Still null when the file could not be opened.
    if (format->pb)
        avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avformat_free_context(format);
    return ok;
}

// Packets and samples are added to what info already holds, so pass a fresh AudioStreamInfo. When
// decoding fails partway, info keeps what was gathered up to then.
bool probeAudio(const QString &path, AudioStreamInfo *info)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    const int index = ok ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    ok = index >= 0;
    if (ok) {
        const AVCodecParameters *codec = format->streams[index]->codecpar;
        info->format = format->iformat->name;
        info->codec = avcodec_get_name(codec->codec_id);
        info->sampleRate = codec->sample_rate;
        info->channels = codec->ch_layout.nb_channels;
        const AVCodec *decoder = avcodec_find_decoder(codec->codec_id);
        AVCodecContext *decoding = avcodec_alloc_context3(decoder);
        ok = decoder && decoding && avcodec_parameters_to_context(decoding, codec) >= 0 &&
             avcodec_open2(decoding, decoder, nullptr) >= 0;
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        qint64 lastEnd = 0;
        double squares = 0;
        const AVRational base = format->streams[index]->time_base;
        auto receive = [&] {
            while (avcodec_receive_frame(decoding, frame) >= 0) {
                info->decodedSamples += frame->nb_samples;
                // In planar float, data[0] holds the first channel alone. Other sample formats add
                // nothing to squares, so 16-bit PCM leaves an rms of 0.
                if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT) {
                    const auto *samples = reinterpret_cast<const float *>(frame->data[0]);
                    for (int i = 0; i < frame->nb_samples; ++i)
                        squares += double(samples[i]) * samples[i];
                }
            }
        };
        while (ok && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index) {
                ++info->packets;
                if (packet->pts != AV_NOPTS_VALUE)
                    lastEnd = std::max<qint64>(lastEnd, packet->pts + packet->duration);
                ok = avcodec_send_packet(decoding, packet) >= 0;
                // Emptying the decoder after each packet keeps it ready to accept the next one.
                receive();
            }
            av_packet_unref(packet);
        }
        // The null packet ends the input and releases frames the decoder was holding back, which
        // would otherwise be missing from the sample count.
        if (ok && avcodec_send_packet(decoding, nullptr) >= 0)
            receive();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoding);
        // Comes from timestamps, not from the decoded samples: a last packet at 43008 lasting 1024
        // ticks of 1/44100 s gives 44032 / 44100, about 0.998 s.
        info->duration = lastEnd * av_q2d(base);
        if (info->decodedSamples > 0)
            info->rms = std::sqrt(squares / info->decodedSamples);
    }
    avformat_close_input(&format);
    return ok;
}

} // namespace KVTestMedia
