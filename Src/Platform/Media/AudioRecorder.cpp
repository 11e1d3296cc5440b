/*
 * Records from the default audio input into an AAC file. Blocks from the input go through push(),
 * which converts them to planar float, updates the level sums and queues the samples; encode()
 * cuts the queue into codec frames and drain() writes the finished packets. The Encoder holds the
 * state of one recording and exists from prepareToRecord() until stop(), which flushes the rest
 * and closes the file. A failure on the way goes through fail(), which stops first and then emits
 * the error.
 */
#include "Platform/Media/AudioRecorder.h"

#include "Platform/Media/CafAacWriter.h"
#include "Platform/Media/MediaProbe.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace {

// The floor of the level scale in decibels, also answered when there is no measurement.
constexpr float silence = -160;

AVSampleFormat sampleFormatOf(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
        return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
        return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
        return AV_SAMPLE_FMT_FLT;
    default:
        // Refused by prepareToRecord, before a resampler is set up with it.
        return AV_SAMPLE_FMT_NONE;
    }
}

float decibels(double amplitude)
{
    // Full scale 1.0 gives 0 and 0.5 about -6. Zero is caught first, since its logarithm is minus
    // infinity.
    return amplitude > 0 ? std::max(silence, float(20 * std::log10(amplitude))) : silence;
}

} // namespace

// The capture, the conversion, the encoder and the file of one recording.
struct AudioRecorder::Encoder
{
    std::unique_ptr<QAudioSource> source;
    // Owned by the source, which deletes it on stopping; never delete it here.
    QIODevice *input = nullptr;
    QAudioFormat inputFormat;
    CafAacWriter file;
    AVCodecContext *codec = nullptr;
    SwrContext *resampler = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    qint64 recorded = 0; // samples per channel taken from the input
    qint64 pts = 0;
    bool started = false;
    bool stopping = false;
    // Per channel, the largest amplitude and the sum of squares since updateMeters last cleared
    // them; metered counts the samples per channel behind them.
    std::vector<double> peaks;
    std::vector<double> squares;
    qint64 metered = 0;

    // Also runs after an open() that gave up halfway, so some of these pointers may still be null.
    ~Encoder()
    {
        avcodec_free_context(&codec);
        swr_free(&resampler);
        if (fifo)
            av_audio_fifo_free(fifo);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Answers an empty string on success, otherwise the reason. The caller must have set
    // inputFormat, from which the resampler is built.
    QString open(const QString &path, const Settings &settings)
    {
        silenceLibraryLog();
        const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return "no AAC encoder";
        codec = avcodec_alloc_context3(aac);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!codec || !frame || !packet)
            return "out of memory";
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = settings.sampleRate;
        av_channel_layout_default(&codec->ch_layout, settings.channels);
        codec->bit_rate = settings.bitRate;
        codec->time_base = {1, settings.sampleRate};
        // The file carries the decoder's configuration once, in its header.
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The encoder's frame size must match the fixed number of frames per packet the file
        // writer works with.
        if (avcodec_open2(codec, aac, nullptr) < 0 || codec->frame_size != CafAacWriter::framesPerPacket)
            return "cannot set up the AAC encoder";

        AVChannelLayout inputLayout;
        av_channel_layout_default(&inputLayout, inputFormat.channelCount());
        // Bridges what the device delivers and what the encoder takes: sample type, rate, channel
        // count, and interleaved to planar layout.
        const int made = swr_alloc_set_opts2(&resampler, &codec->ch_layout, codec->sample_fmt, codec->sample_rate,
                                             &inputLayout, sampleFormatOf(inputFormat.sampleFormat()),
                                             inputFormat.sampleRate(), 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        if (made < 0 || swr_init(resampler) < 0)
            return "cannot convert the input's sound";
        // Room for four frames to start with; the queue grows by itself when a larger block is
        // written.
        fifo = av_audio_fifo_alloc(codec->sample_fmt, settings.channels, codec->frame_size * 4);
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        frame->nb_samples = codec->frame_size;
        if (!fifo || av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 ||
            av_frame_get_buffer(frame, 0) < 0)
            return "out of memory";
        // The encoder fills extradata while it is opened, so the file can only be opened after it.
        const QByteArray config(reinterpret_cast<const char *>(codec->extradata), codec->extradata_size);
        if (!file.open(path, settings.sampleRate, settings.channels, settings.bitRate, config))
            return "cannot write " + path + ": " + file.errorString();
        peaks.assign(settings.channels, 0);
        squares.assign(settings.channels, 0);
        return {};
    }

    bool drain()
    {
        int result;
        while ((result = avcodec_receive_packet(codec, packet)) >= 0) {
            // The byte array only points into the packet, so the write must come before the unref.
            const bool written =
                file.writePacket(QByteArray::fromRawData(reinterpret_cast<const char *>(packet->data), packet->size));
            av_packet_unref(packet);
            if (!written)
                return false;
        }
        // EAGAIN means the encoder wants more input, EOF that its tail is out; both are normal
        // ends, other codes are failures.
        return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
    }

    // Encodes whole frames from the queue; with flush also the rest, then the encoder's tail.
    bool encode(bool flush)
    {
        // With frames of 1024 and 2500 samples queued, two frames go out and 452 samples stay for
        // the next block; with flush they go out as a short last frame.
        while (av_audio_fifo_size(fifo) >= codec->frame_size ||
               (flush && av_audio_fifo_size(fifo) > 0)) {
            // The encoder may still hold the buffer of the previous frame, which must not be
            // overwritten.
            if (av_frame_make_writable(frame) < 0)
                return false;
            const int count = std::min(av_audio_fifo_size(fifo), codec->frame_size);
            frame->nb_samples = count;
            av_audio_fifo_read(fifo, reinterpret_cast<void **>(frame->data), count);
            // Counted in samples, which matches the codec's time base of one over the sample rate.
            frame->pts = pts;
            pts += count;
            if (avcodec_send_frame(codec, frame) < 0 || !drain())
                return false;
        }
        // A null frame makes the encoder give up what it still holds. It takes no more frames
        // after that, so flush once, at the end.
        if (flush)
            return avcodec_send_frame(codec, nullptr) >= 0 && drain();
        return true;
    }

    bool push(const QByteArray &bytes)
    {
        // Stereo Int16 has 4 bytes a frame, so 4096 bytes make 1024 frames. An empty read is no
        // error.
        const int inFrames = bytes.size() / inputFormat.bytesPerFrame();
        if (inFrames <= 0)
            return true;
        // An upper bound that includes samples the resampler held back earlier; the real count is
        // what swr_convert returns, and it may be zero.
        const int capacity = swr_get_out_samples(resampler, inFrames);
        uint8_t **planes = nullptr;
        if (av_samples_alloc_array_and_samples(&planes, nullptr, codec->ch_layout.nb_channels, capacity,
                                               codec->sample_fmt, 0) < 0)
            return false;
        const auto *in = reinterpret_cast<const uint8_t *>(bytes.constData());
        const int converted = swr_convert(resampler, planes, capacity, &in, inFrames);
        bool ok = converted >= 0;
        if (ok && converted > 0) {
            for (int c = 0; c < codec->ch_layout.nb_channels; ++c) {
                const auto *samples = reinterpret_cast<const float *>(planes[c]);
                for (int i = 0; i < converted; ++i) {
                    peaks[c] = std::max(peaks[c], double(std::abs(samples[i])));
                    squares[c] += double(samples[i]) * samples[i];
                }
            }
            metered += converted;
            // Counted after conversion, at the rate of the settings, which is why currentTime can
            // divide by that rate.
            recorded += converted;
            ok = av_audio_fifo_write(fifo, reinterpret_cast<void **>(planes), converted) == converted &&
                 encode(false);
        }
        // The planes share one allocation that starts at the first; it goes before the array that
        // points to it.
        av_freep(&planes[0]);
        av_freep(&planes);
        return ok;
    }

    bool finish()
    {
        // The packets cover more than was recorded, the encoder's priming and the filled-up last
        // frame, so the file is told the real length and the priming.
        if (encode(true) && file.finish(recorded, codec->initial_padding))
            return true;
        file.abandon();
        return false;
    }
};

AudioRecorder::AudioRecorder(const QString &path, const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_settings(settings)
{
}

AudioRecorder::~AudioRecorder()
{
    stop();
}

bool AudioRecorder::prepareToRecord()
{
    // Already prepared, running or paused: the recording at hand is kept.
    if (m_encoder)
        return true;
    m_error.clear();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        m_error = "no audio input device";
        return false;
    }
    // Kept local until the set-up has succeeded, so m_encoder never holds a half-opened one.
    auto encoder = std::make_unique<Encoder>();
    QAudioFormat wanted;
    wanted.setSampleRate(m_settings.sampleRate);
    wanted.setChannelCount(m_settings.channels);
    wanted.setSampleFormat(QAudioFormat::Int16);
    // Any other format the device prefers will do, because the resampler converts it.
    encoder->inputFormat = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    if (sampleFormatOf(encoder->inputFormat.sampleFormat()) == AV_SAMPLE_FMT_NONE) {
        m_error = "the audio input's sample format is not supported";
        return false;
    }
    if (const QString error = encoder->open(m_path, m_settings); !error.isEmpty()) {
        // The encoder goes first, and the file it writes with it, before the path is removed.
        encoder.reset();
        QFile::remove(m_path);
        m_error = error;
        return false;
    }
    encoder->source = std::make_unique<QAudioSource>(device, encoder->inputFormat);
    connect(encoder->source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        // Only a stop nobody here asked for, and with an error, counts as a failure.
        if (state == QAudio::StoppedState && m_encoder && !m_encoder->stopping &&
            m_encoder->source->error() != QAudio::NoError)
            fail("the audio input failed");
    });
    m_encoder = std::move(encoder);
    return true;
}

bool AudioRecorder::record()
{
    if (!prepareToRecord())
        return false;
    // Started before, so this continues the same file after a pause.
    if (m_encoder->started) {
        m_encoder->source->resume();
        return true;
    }
    m_encoder->input = m_encoder->source->start();
    if (!m_encoder->input || m_encoder->source->error() != QAudio::NoError) {
        m_error = "cannot start the audio input";
        m_encoder->stopping = true;
        m_encoder.reset();
        QFile::remove(m_path);
        return false;
    }
    m_encoder->started = true;
    connect(m_encoder->input, &QIODevice::readyRead, this, &AudioRecorder::readInput);
    return true;
}

void AudioRecorder::pause()
{
    if (isRecording()) {
        readInput();
        m_encoder->source->suspend();
    }
}

bool AudioRecorder::isRecording() const
{
    // A source that is idle between two blocks still counts as recording.
    return m_encoder && m_encoder->started && m_encoder->source->state() != QAudio::SuspendedState &&
           m_encoder->source->state() != QAudio::StoppedState;
}

void AudioRecorder::stop()
{
    if (!m_encoder)
        return;
    // With m_encoder empty from here on, a nested stop() or a late signal finds nothing to work
    // on.
    std::unique_ptr<Encoder> encoder = std::move(m_encoder);
    encoder->stopping = true;
    if (encoder->input) {
        // Fetches the sound still waiting in the device, which would be lost once the source
        // stops.
        encoder->push(encoder->input->readAll());
        // Stopping the source deletes its input device.
        encoder->input->disconnect(this);
        encoder->input = nullptr;
    }
    encoder->source->disconnect(this);
    encoder->source->stop();
    // stop may run inside one of the source's own signals: it goes once that has returned.
    encoder->source.release()->deleteLater();
    const bool written = encoder->finish();
    // Read before the encoder is destroyed on the next line.
    const bool empty = encoder->recorded == 0;
    encoder.reset();
    // Nothing recorded, nothing left behind.
    if (empty || !written)
        QFile::remove(m_path);
    if (!written && m_error.isEmpty())
        m_error = "cannot write " + m_path;
}

void AudioRecorder::readInput()
{
    if (!m_encoder || !m_encoder->input)
        return;
    if (!m_encoder->push(m_encoder->input->readAll()))
        fail("cannot write " + m_path);
}

void AudioRecorder::fail(const QString &error)
{
    // Set before stop(), which puts in its own message only when there is none. The signal comes
    // last, so its receivers find the recorder stopped.
    m_error = error;
    stop();
    emit encodeErrorOccurred(error);
}

double AudioRecorder::currentTime() const
{
    // Falls back to 0 after stop(), as the count goes with the encoder.
    return m_encoder ? double(m_encoder->recorded) / m_settings.sampleRate : 0;
}

void AudioRecorder::updateMeters()
{
    // The input delivers its sound in blocks: while recording, an update between two blocks keeps
    // the levels of the last one rather than reading silence.
    if (m_metering && m_encoder && m_encoder->metered == 0 && isRecording() &&
        m_peaks.size() == size_t(m_settings.channels))
        return;
    m_peaks.assign(m_settings.channels, silence);
    m_averages.assign(m_settings.channels, silence);
    if (!m_metering || !m_encoder || m_encoder->metered == 0)
        return;
    for (int c = 0; c < m_settings.channels; ++c) {
        m_peaks[c] = decibels(m_encoder->peaks[c]);
        // The root of the mean square since the last update: samples steady at 0.5 give 0.5, about
        // -6 decibels.
        m_averages[c] = decibels(std::sqrt(m_encoder->squares[c] / m_encoder->metered));
    }
    // Starts the next measuring span, so levels cover the time between two updates and not the
    // whole recording.
    std::fill(m_encoder->peaks.begin(), m_encoder->peaks.end(), 0);
    std::fill(m_encoder->squares.begin(), m_encoder->squares.end(), 0);
    m_encoder->metered = 0;
}

float AudioRecorder::peakPower(int channel) const
{
    // Also covers the time before the first updateMeters, when the list is empty.
    return channel >= 0 && channel < int(m_peaks.size()) ? m_peaks[channel] : silence;
}

float AudioRecorder::averagePower(int channel) const
{
    return channel >= 0 && channel < int(m_averages.size()) ? m_averages[channel] : silence;
}
