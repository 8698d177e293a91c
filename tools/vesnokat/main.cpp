// vesnokat: the program in a real terminal: the station directory, the
// options in force, and every host part wired by argument before the
// system runs.
// In: the command line, the station's settings file and VESNOKAT.CFG
// Out: the hearing, the tuning, the rig, the band map and spot node, the
//   line, the speaker and the terminal made and handed to one another, the
//   host backend installed and the system run on it; the exit status
// Called by: the operator (scripts/run.sh among others)
#include <cerrno>
#include <clocale>
#include <langinfo.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "common/station_files.h"
#include "common/worked_log.h"
#include "core/bringup.h"
#include "host/band_map.h"
#include "host/fatal.h"
#include "host/hearing.h"
#include "host/host_backend.h"
#include "host/line_registry.h"
#include "host/rig.h"
#include "host/sdr_device.h"
#include "host/sound_lines.h"
#include "host/spot_node.h"
#include "host/terminal.h"
#include "host/timing.h"
#include "host/tuning.h"
#include "nearend/line_tuning.h"
#include "vesnokat/station_setup.h"
#include "vesnokat/vesnokat.h"

namespace {

std::FILE* open_log(const std::string& path) {
    if (path.empty()) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "vesnokat: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(2);
    }
    return f;
}

// A message for the user, each of its lines led by the program's name.
int refused(const std::string& error) {
    std::size_t at = 0;
    while (at <= error.size()) {
        std::size_t end = error.find('\n', at);
        if (end == std::string::npos) end = error.size();
        std::fprintf(stderr, "vesnokat: %s\n", error.substr(at, end - at).c_str());
        at = end + 1;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // The screen is drawn and the keyboard read in UTF-8. With no UTF-8
    // locale set (LANG unset over SSH, say) the characters would not come
    // through, so take the C library's own UTF-8 character type.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    // Numbers are written as operators and peers read them, whatever the
    // locale: "14083.5", never "14083,5" (a DX cluster's spot line, the save
    // file's frequencies, the settings file). Hamlib's rig_open also switches
    // LC_NUMERIC to "C" and back through the pointer setlocale gave it, which
    // that switch has freed unless the category already is "C".
    std::setlocale(LC_NUMERIC, "C");
    vesnokat_cli::Options o = vesnokat_cli::default_options();
    std::string error;
    if (!vesnokat_cli::parse_options(argc, argv, o, error)) {
        std::fprintf(stderr, "vesnokat: %s\n", error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(vesnokat_cli::help_text().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("vesnokat %s\n", VESNOKAT_VERSION);
        return 0;
    }
    if (!o.check_station.empty()) return vesnokat_cli::check_station_command(o.check_station);
    if (o.list_audio) {
        std::fputs(host::audio_devices().c_str(), stdout);
        return 0;
    }
    if (o.list_sdr) {
        std::fputs(host::sdr_devices().c_str(), stdout);
        return 0;
    }
    // The station's settings file, with the command line over it: an
    // existing directory's before its files are checked, a new one's (made
    // with today's choices) once it is made.
    std::error_code ec;
    const bool existed = std::filesystem::exists(o.dir, ec);
    if (existed && !vesnokat_cli::settle_options(argc, argv, o, error)) return refused(error);
    // A station directory that does not exist yet is made from the example
    // station with the operator's callsign; then its files are checked.
    if (!(existed && o.save_settings) && !vesnokat_cli::prepare_station(o.dir, o.station, error)) {
        std::fprintf(stderr, "vesnokat: %s\n", error.c_str());
        return 2;
    }
    if (!existed && !vesnokat_cli::settle_options(argc, argv, o, error)) return refused(error);
    if (o.save_settings) {
        const std::string path = (std::filesystem::path(o.dir) / vesnokat_cli::kSettingsFile).string();
        if (!vesnokat_cli::write_settings(path, o, error)) return refused(error);
        std::printf("vesnokat: the settings in force are in %s\n", path.c_str());
        return 0;
    }

    // From here on every ending releases what is open by then.
    host::install_fatal_handlers();
    // Log paths are taken from where the program was started.
    host::BackendLogs logs;
    logs.keys = open_log(o.key_log);
    logs.mcr = open_log(o.mcr_log);
    if (logs.mcr) std::setvbuf(logs.mcr, nullptr, _IOFBF, 1 << 20);

    if (::chdir(o.dir.c_str()) != 0) {
        std::fprintf(stderr, "vesnokat: cannot enter the station directory %s: %s\n", o.dir.c_str(),
                     std::strerror(errno));
        return 2;
    }
    // Who hears the line: the hearing, the tuning display (a point on a
    // line that hears audio, none on another) and the band map on that
    // point. The line is made with their hooks.
    host::Hearing hearing(o.save);
    host::Tuning tuning(
        nearend::tuning_point_for(host::line_audio(o.line, o.lines), o.lines.sound.rx, o.lines.sound.split));
    // The rig (--rig): its thread starts at once and says what it finds
    // through the hearing. It serves everything that shows or uses the
    // dial, push-to-talk through it included, and lives to the end.
    const modem::Tones configured = tuning.point() ? tuning.point()->configured()
                                                   : modem::Tones{o.lines.sound.rx.mark_hz, o.lines.sound.rx.space_hz};
    host::Rig* rig = nullptr;
    if (!o.rig.none()) {
        host::Ear* say = hearing.ear();
        rig = host::Rig::start(o.rig, configured, [say](const std::string& m) { say->say(m); }, error).release();
        if (!rig) {
            std::fprintf(stderr, "vesnokat: %s\n", error.c_str());
            return 2;
        }
        o.lines.sound.rig = rig;
        hearing.on_air([rig, point = tuning.point(), configured](nearend::Transcript::Dir d) {
            const nearend::RadioView r = rig->radio();
            return d == nearend::Transcript::transmit ? nearend::keying_rf(r, point, configured)
                                                      : nearend::listening_rf(r, point, configured);
        });
    }
    // On a line that hears I/Q (the SDR line), where the main receiver's
    // channel listens: the band map moves it, the line reads it, the panels
    // and the save file show its frequency.
    const bool iq = host::line_audio(o.line, o.lines) == nearend::LineAudio::iq;
    nearend::ChannelDial channel_dial(o.lines.sdr.centre_khz * 1000, o.lines.sound.rx.mark_hz, o.lines.sound.rx.space_hz);
    nearend::ChannelDial* channel = iq ? &channel_dial : nullptr;
    if (channel)
        hearing.on_air([channel, point = tuning.point(), configured](nearend::Transcript::Dir d) {
            // Nothing the SDR line keys is on the air.
            return d == nearend::Transcript::transmit ? 0.0
                                                      : nearend::listening_rf(channel->channel_radio(), point, configured);
        });
    // The radio's frequencies: the rig's, the I/Q band's; without either, --dial's.
    host::BandMapFeeds feeds;
    if (o.dial_khz > 0 && (rig || channel)) {
        hearing.ear()->say("--dial " + cli::number_text(o.dial_khz) + " is not used: the " +
                           (rig ? "rig tells its dial" : "SDR line's frequencies come from --centre"));
    } else if (o.dial_khz > 0) {
        nearend::RadioView d;
        d.rig.rig = d.rig.answering = true;
        d.rig.dial = {o.dial_khz * 1000, o.lsb ? "LSB" : "USB"};
        d.air = nearend::AirFrequency(d.rig.dial, configured.mark);
        const std::string sense = nearend::mark_sense_warning(d.rig.dial, configured.mark, configured.space);
        if (!sense.empty()) hearing.ear()->say(sense);
        feeds.radio = [d] { return d; };
    }
    // The band map marks each station from the log; the skimmer node
    // (--spots, --spot-to) takes its lists, as the station's own callsign.
    // Both serve the skimmer's thread to the process's end, whichever way
    // main goes: kept where the leak checker sees them.
    static station::WorkedLog* const worked = new station::WorkedLog("qso_log.dat");
    static host::SpotNode* spots = nullptr;
    feeds.log = worked;
    if (!o.spots.empty() || !o.spot_to.empty()) {
        host::SpotNodeOptions so;
        so.listen = o.spots, so.upstream = o.spot_to, so.version = VESNOKAT_VERSION;
        if (!station::own_callsign("VESNOKAT.CFG", so.own_call, error)) {
            std::fprintf(stderr, "vesnokat: --spots, --spot-to: %s\n", error.c_str());
            return 2;
        }
        host::Ear* ear = hearing.ear();
        feeds.spots = spots = host::SpotNode::start(so, [ear](const std::string& m) { ear->say(m); }, error).release();
        if (!feeds.spots) {
            std::fprintf(stderr, "vesnokat: %s\n", error.c_str());
            return 2;
        }
    }
    host::BandMap band_map(tuning.point(), o.skim_band || feeds.spots, rig,
                           [ear = hearing.ear()](const std::string& m) { ear->say(m); }, channel, feeds);
    o.lines.demo.shifts = {o.rx_usos, o.tx_usos};  // the practice partner meets the station's shift rules
    o.lines.hooks = {hearing.ear(), {hearing.tap(), tuning.point(), band_map.listener()}, channel,
                     band_map.iq_listener()};
    std::unique_ptr<host::HostLine> line = host::make_line(o.line, o.lines, error);
    if (!line) {
        std::fprintf(stderr, "vesnokat: %s\n", error.c_str());
        return 2;
    }
    std::string speaker_error;
    std::unique_ptr<host::Speaker> speaker = host::make_speaker(o.speaker, speaker_error);
    if (!speaker) {
        if (!o.speaker.empty()) {
            std::fprintf(stderr, "vesnokat: %s\n", speaker_error.c_str());
            return 2;
        }
        speaker = host::make_speaker("off", speaker_error);
    }

    // Again: a library opened with the line may have taken a signal for
    // itself (Hamlib's network rig ignores SIGPIPE).
    host::install_fatal_handlers();
    if (!host::Terminal::start({hearing, tuning, band_map, rig, channel}, error)) {
        host::run_cleanups();
        std::fprintf(stderr, "vesnokat: %s\n", error.c_str());
        return 2;
    }
    host::Terminal::type_ahead(o.type_ahead);
    host::request_realtime();  // this thread only; the drawing thread keeps normal scheduling

    // The hearing keeps the save file; it and the band map hear the keying.
    static host::HostBackend backend(std::move(line), std::move(speaker), logs, &hearing, {&hearing, &band_map});
    backend.unshift_on_space(o.rx_usos, o.tx_usos);
    backend.rig(rig);  // the log entry is offered the rig's band
    backend.exit(vk::run_system(backend, o.rx_usos ? 1 : 0, o.tx_usos ? 1 : 0));
}
