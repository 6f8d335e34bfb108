/*
 * Carries out the single-track analyses behind a common sequence: compute_track opens the file,
 * reads its metadata and duration, then calls the virtual virt_compute. Each override calls the
 * base version first to print the title, except the compressor, which writes a WAV file instead of
 * a figure. Drawing steps report failure through the shared `figure_ok_` flag, and compute_track
 * returns that flag. The samples therefore must be loaded before virt_compute runs.
 */
#include "redudedid/analysis/audio_analysis.h"

#include "common/terminal_text.h"
#include "redudedid/analysis/compressor.h"
#include "common/interrupt_cleanup.h"
#include "redudedid/out_messages.h"
#include "redudedid/analysis/plots.h"
#include "redudedid/analysis/plt_track_struct.h"
#include "redudedid/tables/table.h"
#include "redudedid/analysis/wav_write.h"

namespace redudedid {

bool AudioAnalysis::compute_track(const std::string& file_name) {
    // On a failed open nothing else is touched, and run_analysis_actions takes the reason from the
    // track's `error`.
    if (!track_.open(file_name)) return false;
    file_name_ = file_name;
    metadata_ = RetrieveMetadata();
    metadata_.scan_file_orig(file_name, track_.facts);
    duration_ = StructDuration();
    duration_.set_samples(static_cast<std::int64_t>(track_.Y.rows()), track_.Fs);
    // Set before the virtual call, so an analysis that never touches the flag, such as the
    // compressor, counts as done.
    figure_ok_ = true;
    // The returned title is of use only to overrides calling the base version; success is read
    // from the flag.
    virt_compute();
    return figure_ok_;
}

// Prints the title, or the null cell text when there is none, and returns it raw: only the printed
// copy passes through terminal_text.
std::optional<std::string> AudioAnalysis::virt_compute() {
    const std::string name = std::filesystem::path(file_name_).filename().string();
    std::optional<std::string> title = metadata_.get_value(name, "title");
    print_msg("Track Title: " + (title ? common::terminal_text(*title) : std::string(kNullCellText)) + " ");
    return title;
}

// Says so when a track has more than two channels, so that a 5.1 file with 6 is not taken to be
// drawn whole; mono and stereo print nothing.
void AudioAnalysis::note_hidden_channels() const {
    if (track_.Y.cols() > 2)
        print_msg("The track has " + std::to_string(track_.Y.cols()) +
                  " channels: only the first two are drawn");
}

std::optional<std::string> AudioDynVivacity::virt_compute() {
    AudioAnalysis::virt_compute();
    note_hidden_channels();
    dynamic_vivacity(samples(), getAudioTrack().Fs, true, target_, &figure_ok_);
    return std::nullopt;
}

std::optional<std::string> AudioDrHistogram::virt_compute() {
    const std::optional<std::string> title = AudioAnalysis::virt_compute();
    // The message does not by itself fail the action: compute_track looks only at `figure_ok_`,
    // which compute_hist is handed as well.
    if (!compute_hist(samples(), getAudioTrack().Fs, 100, 0.2, true, title, target_, &figure_ok_))
        print_msg("The track is too short for a histogram of dynamic");
    return std::nullopt;
}

std::optional<std::string> AudioLevelHistogram::virt_compute() {
    const std::optional<std::string> title = AudioAnalysis::virt_compute();
    compute_lev_hist(samples(), getAudioTrack().Fs, title, target_, &figure_ok_);
    return std::nullopt;
}

std::optional<std::string> AudioSpectrogram::virt_compute() {
    AudioAnalysis::virt_compute();
    note_hidden_channels();
    spectrogram(samples(), getAudioTrack().Fs, target_, &figure_ok_);
    return std::nullopt;
}

std::optional<std::string> AudioPlotTrack::virt_compute() {
    AudioAnalysis::virt_compute();
    note_hidden_channels();
    PltTrackStruct view = plot_track_classic(samples(), getAudioTrack().Fs);
    PlotBackend* backend = plot_backend();
    // With no backend the flag becomes false without a call through the null pointer.
    figure_ok_ = backend && backend->track_view(view, target_);
    return std::nullopt;
}

std::optional<std::string> AudioPlotTrackDistribution::virt_compute() {
    AudioAnalysis::virt_compute();
    note_hidden_channels();
    plot_track(samples(), getAudioTrack().Fs, 0.0, target_, &figure_ok_);
    return std::nullopt;
}

// "song.flac" becomes "song.flac-compressed-.wav" in the system's temporary directory, so the
// source's folder is not written to.
std::filesystem::path AudioCompressor::output_path(const std::string& input) {
    return std::filesystem::temp_directory_path() /
           (std::filesystem::path(input).filename().string() + "-compressed-.wav");
}

std::optional<std::string> AudioCompressor::virt_compute() {
    DynCompressor compressor;
    // The modality has to be set before dyn_compressor runs; the call also returns the text
    // printed here.
    print_out(compressor.set_compression_modality(modality_));
    const std::filesystem::path out = output_path(getFileName());
    // The whole result is computed in memory first, so an exception while compressing leaves no
    // output file begun.
    const SampleMatrix compressed = compressor.dyn_compressor(samples(), getAudioTrack().Fs);
    {
        // A copy cut short by Ctrl-C is no result: it goes, as on a failure.
        common::cleanup::Registration partial(common::cleanup::Kind::file, out.string());
        wav_write(out, getAudioTrack().Fs, SampleView(compressed));
    }
    print_msg("The resulting compressed audiotrack has been written in: " + common::terminal_text(out.string()));
    return std::nullopt;
}

}  // namespace redudedid
