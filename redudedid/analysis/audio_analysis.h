// The analysis action classes (AudioAnalysis and its subclasses). Each
// action decodes one file, scans its metadata and its length, then runs its
// own step: a plot, the waveform view, the spectrogram, or the test
// compressor. analysis_opt.h decides which of them a command line runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "redudedid/measuring/audio_track.h"
#include "redudedid/analysis/plot_backend.h"
#include "redudedid/measuring/read_metadata.h"
#include "redudedid/measuring/sample_view.h"
#include "redudedid/measuring/struct_duration.h"

namespace redudedid {

class AudioAnalysis {
public:
    virtual ~AudioAnalysis() = default;

    // Opens and decodes the file, scans its metadata (throws
    // UnreadableAudioFileException when the probe fails) and runs the step.
    // False, with nothing else done, when the file cannot be opened; false
    // too when the step's figure could not be shown or saved.
    bool compute_track(const std::string& file_name);

    const StructDuration& getDuration() const { return duration_; }
    const RetrieveMetadata& getMetaData() const { return metadata_; }
    const AudioTrack& getAudioTrack() const { return track_; }
    const std::string& getFileName() const { return file_name_; }

    // Where the action's figure goes (a window by default).
    void set_plot_target(PlotTarget target) { target_ = std::move(target); }

protected:
    // Base step: writes "Track Title: {title} " to the message stream and
    // returns the title (absent when the file has none).
    virtual std::optional<std::string> virt_compute();

    SampleView samples() const { return SampleView(track_.Y); }
    // Says on the message stream when a track has more channels than a figure shows.
    void note_hidden_channels() const;

    PlotTarget target_;
    // Cleared by a step whose figure could not be shown or saved.
    bool figure_ok_ = true;

private:
    AudioTrack track_;
    std::string file_name_;
    RetrieveMetadata metadata_;
    StructDuration duration_;
};

class AudioDynVivacity : public AudioAnalysis {
protected:
    std::optional<std::string> virt_compute() override;
};

class AudioDrHistogram : public AudioAnalysis {
protected:
    std::optional<std::string> virt_compute() override;
};

class AudioLevelHistogram : public AudioAnalysis {
protected:
    std::optional<std::string> virt_compute() override;
};

class AudioSpectrogram : public AudioAnalysis {
protected:
    std::optional<std::string> virt_compute() override;
};

class AudioPlotTrack : public AudioAnalysis {
protected:
    std::optional<std::string> virt_compute() override;
};

class AudioPlotTrackDistribution : public AudioAnalysis {
protected:
    std::optional<std::string> virt_compute() override;
};

class AudioCompressor : public AudioAnalysis {
public:
    void setCompressionModality(std::string modality) { modality_ = std::move(modality); }
    // The file the step writes for an input path: the temporary folder and
    // the input's name followed by "-compressed-.wav".
    static std::filesystem::path output_path(const std::string& input);

protected:
    std::optional<std::string> virt_compute() override;

private:
    std::string modality_ = "medium";
};

}  // namespace redudedid
