// The files an install puts beside the program, made from the program itself at build
// time: the manual page and the bash completion from the command line's one table (the
// rows --help shows), and the icon from a frame of the demo.
//
//     install_files man FILE            the manual page, egatorus.1
//     install_files completion FILE     the bash completion
//     install_files icon FRAME.png X Y SIDE SIZE FILE.png
//                                       the square SIDE x SIDE about (X, Y) of a
//                                       screenshot, made SIZE x SIZE
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/options.h"
#include "host/outputs/outputs.h"
#include "host/outputs/png.h"
#include "tools/usage.h"

namespace {

using host::OptionKind;
using host::OptionRow;

// One line of --help's words, split into its value's other form ("" when it has none)
// and its words.
struct HelpLine {
    std::string form, words;
};
std::vector<HelpLine> helpLines(const OptionRow& row) {
    std::vector<HelpLine> lines;
    for (std::string_view help = row.help; !help.empty();) {
        const size_t end = help.find('\n');
        const std::string_view line = help.substr(0, end);
        help = end == std::string_view::npos ? "" : help.substr(end + 1);
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            lines.push_back({"", std::string(line)});
        else
            lines.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
    }
    return lines;
}

// ---- The manual page ------------------------------------------------------------------

// Text as roff reads it: a backslash doubled, every hyphen a minus (options are typed
// with them), and a line that would start with a control character escaped.
std::string roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

// "--name VALUE" in bold and italics.
std::string optionHeading(const OptionRow& row, const std::string& form) {
    std::string h = "\\fB\\-\\-" + roff(row.name) + "\\fR";
    const std::string value = form.empty() ? row.value : form;
    if (!value.empty()) h += " \\fI" + roff(value) + "\\fR";
    return h;
}

std::string manPage() {
    std::string m;
    std::string version = host::versionText(); // "egatorus 0.1.0\n"
    version.pop_back();
    m += ".TH EGATORUS 1 \"\" \"" + roff(version) + "\" \"User Commands\"\n";
    m += ".nh\n.ad l\n"; // option names and file names are never hyphenated
    m += ".SH NAME\negatorus \\- a real\\-mode PC demo in EGA mode 0Dh, on an emulated PC\n";
    m += ".SH SYNOPSIS\n.B egatorus\n[\\fIoptions\\fR] [\\fB\\-\\-\\fR] [\\fIdelayTime bottomTime\\fR]\n";
    m += ".SH DESCRIPTION\n"
         "\\fBegatorus\\fR runs the demo on an emulated PC with a VGA (or, with \\fB\\-\\-ega\\fR, an EGA): "
         "a spinning torus, a logo and a scroller in the adapter's 320 x 200 16\\-colour mode, its colour bands "
         "split by the timer's interrupt as the beam passes.\n"
         "In a window the demo runs in the machine's own time, and any key ends it, as on the PC.\n"
         "Headless (\\fB\\-\\-headless\\fR) it runs as fast as the host can and writes what it is asked for: "
         "screenshots, GIF and video files, the sound as a WAV file, frame hashes and the views of where the time "
         "goes.\n"
         ".PP\n"
         "Arguments that are not options below, and everything after \\fB\\-\\-\\fR, go to the demo: two whole "
         "numbers, its timer counts \\fIdelayTime\\fR and \\fIbottomTime\\fR.\n"
         "Options are long only, written \\fB\\-\\-name\\fR \\fIvalue\\fR or \\fB\\-\\-name=\\fR\\fIvalue\\fR.\n";
    m += ".SH OPTIONS\n";
    for (const host::OptionSection& section : host::optionSections()) {
        m += ".SS " + roff(section.title) + "\n";
        for (const OptionRow* row : host::optionTable()) {
            if (row->group != section.group) continue;
            m += ".TP\n" + optionHeading(*row, "") + "\n";
            for (const HelpLine& line : helpLines(*row)) {
                if (!line.form.empty()) m += ".TQ\n" + optionHeading(*row, line.form) + "\n";
                m += roff(line.words) + "\n";
            }
        }
    }
    m += ".SH WINDOW KEYS\n" + roff(host::windowKeysHelp);
    std::string status = host::exitStatusText();
    if (!status.empty()) status[0] = char(std::toupper(static_cast<unsigned char>(status[0])));
    m += ".SH EXIT STATUS\n" + roff(status);
    m += ".SH FILES\n"
         ".TP\n\\fI/usr/share/egatorus/egatorus.d00\\fR, \\fI/usr/local/share/egatorus/egatorus.d00\\fR\n"
         "The demo's song, in \\fIshare/egatorus\\fR beside the \\fIbin\\fR folder that holds the program. "
         "\\fB\\-\\-music egatorus.d00\\fR plays it from any folder that has no file of that name.\n";
    m += ".SH EXAMPLES\n"
         ".TP\n\\fBegatorus \\-\\-music egatorus.d00\\fR\n"
         "The demo in a window, with its song.\n"
         ".TP\n\\fBegatorus \\-\\-ega \\-\\-scale 3\\fR\n"
         "On an EGA, three times enlarged.\n"
         ".TP\n\\fBegatorus \\-\\-headless \\-\\-frames 700 \\-\\-record demo.mp4 \\-\\-music egatorus.d00\\fR\n"
         "Ten seconds of the demo, with its sound, as a video file.\n"
         ".TP\n\\fBegatorus \\-\\-headless \\-\\-frames 300 \\-\\-screenshot shot.png \\-\\-screenshot\\-scale 2\\fR\n"
         "Frame 300 as a PNG file, 640 x 480.\n"
         ".TP\n\\fBegatorus 2000 9000\\fR\n"
         "The demo with other timer counts.\n";
    m += ".SH SEE ALSO\nThe README in the source, and \\fBegatorus \\-\\-help\\fR.\n";
    return m;
}

// ---- The bash completion --------------------------------------------------------------

// "gif|mp4|mkv" from ".gif .mp4 .mkv".
std::string extensionPattern(const char* file) {
    std::string out;
    for (const char* p = file; *p; ++p) {
        if (*p == '.') continue;
        out += *p == ' ' ? '|' : *p;
    }
    return out;
}

// The words a value can be, from its form ("16|64" gives both, "N|native" gives
// "native"): every word but the placeholders, which are in capitals.
std::string valueWords(std::string_view value) {
    std::string words;
    for (std::string_view rest = value; !rest.empty();) {
        const size_t bar = rest.find('|');
        const std::string_view word = rest.substr(0, bar);
        rest = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
        const bool placeholder = std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        if (placeholder) continue;
        if (!words.empty()) words += ' ';
        words += word;
    }
    return words;
}

bool namesFile(const OptionRow& row) { return row.file || std::string_view(row.value).starts_with("FILE"); }

std::string completion() {
    std::string options, values;
    for (const OptionRow* row : host::optionTable()) {
        if (!options.empty()) options += ' ';
        options += "--";
        options += row->name;
        if (row->kind != OptionKind::Value) continue;
        std::string action;
        if (namesFile(*row))
            action = "_egatorus_files '" + std::string(row->file ? extensionPattern(row->file) : "") + "'";
        else if (const std::string words = valueWords(row->value); !words.empty())
            action = "COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\"))";
        else
            action = "COMPREPLY=()";
        values += "        --" + std::string(row->name) + ") " + action + "; return ;;\n";
    }
    return "# bash completion for egatorus, made from its options\n"
           "\n"
           "# Files, of the extensions given as \"a|b\" (any file when none), and folders.\n"
           "_egatorus_files()\n"
           "{\n"
           "    if declare -F _filedir >/dev/null; then\n"
           "        _filedir \"$1\"\n"
           "        return\n"
           "    fi\n"
           "    local IFS=$'\\n' f\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    COMPREPLY=()\n"
           "    for f in $(compgen -f -- \"$cur\"); do\n"
           "        if [[ -z $1 || -d $f || ${f,,} == *.@($1) ]]; then\n"
           "            COMPREPLY+=(\"$f\")\n"
           "        fi\n"
           "    done\n"
           "}\n"
           "\n"
           "_egatorus()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i\n"
           "    # After \"--\" everything is the demo's.\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        [[ ${COMP_WORDS[i]} == -- ]] && return\n"
           "    done\n"
           "    # --name=value: the value, for the option before the '='.\n"
           "    if [[ $cur == --*=* ]]; then\n"
           "        prev=${cur%%=*}\n"
           "        cur=${cur#*=}\n"
           "    elif [[ $prev == = ]]; then\n"
           "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
           "    fi\n"
           "    case $prev in\n" +
           values +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W '" +
           options +
           "' -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -F _egatorus egatorus\n";
}

// ---- The icon --------------------------------------------------------------------------

// The square [x0, x0 + side) x [y0, y0 + side) of a picture, each pixel of `size` the
// mean of the source area it covers (the source's pixels weighted by how much of each
// lies inside).
std::vector<uint32_t> squareOf(const std::vector<uint32_t>& rgb, int w, int x0, int y0, int side, int size) {
    std::vector<uint32_t> out(size_t(size) * size);
    const double step = double(side) / size;
    for (int oy = 0; oy < size; ++oy)
        for (int ox = 0; ox < size; ++ox) {
            double sum[3] = {0, 0, 0}, weight = 0;
            const double fx0 = ox * step, fx1 = fx0 + step, fy0 = oy * step, fy1 = fy0 + step;
            for (int sy = int(fy0); sy < fy1; ++sy)
                for (int sx = int(fx0); sx < fx1; ++sx) {
                    const double wx = std::min<double>(sx + 1, fx1) - std::max<double>(sx, fx0);
                    const double wy = std::min<double>(sy + 1, fy1) - std::max<double>(sy, fy0);
                    const uint32_t p = rgb[size_t(y0 + sy) * w + (x0 + sx)];
                    for (int c = 0; c < 3; ++c) sum[c] += wx * wy * double((p >> (16 - 8 * c)) & 0xFF);
                    weight += wx * wy;
                }
            uint32_t p = 0;
            for (int c = 0; c < 3; ++c) p |= uint32_t(sum[c] / weight + 0.5) << (16 - 8 * c);
            out[size_t(oy) * size + ox] = p;
        }
    return out;
}

int icon(const char* frame, int cx, int cy, int side, int size, const char* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, frame)) {
        std::fprintf(stderr, "install_files: %s: %s\n", frame, image.message);
        return 1;
    }
    image.format = PNG_FORMAT_BGRA; // little-endian words 0xAARRGGBB
    std::vector<uint32_t> rgb(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "install_files: %s: %s\n", frame, image.message);
        return 1;
    }
    const int w = int(image.width), h = int(image.height), x0 = cx - side / 2, y0 = cy - side / 2;
    if (side < size || x0 < 0 || y0 < 0 || x0 + side > w || y0 + side > h) {
        std::fprintf(stderr, "install_files: the square %d about (%d, %d) is not within %s (%d x %d)\n", side, cx, cy,
                     frame, w, h);
        return 1;
    }
    for (uint32_t& p : rgb) p &= 0xFFFFFF;
    const std::vector<uint32_t> square = squareOf(rgb, w, x0, y0, side, size);
    std::string error;
    if (!host::writePng(out, square.data(), size, size, &error)) {
        std::fprintf(stderr, "install_files: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

bool writeText(const char* path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    f.close();
    if (!f) std::fprintf(stderr, "install_files: cannot write %s\n", path);
    return bool(f);
}

int usage() {
    std::fprintf(stderr, "usage: install_files man FILE | completion FILE | icon FRAME.png X Y SIDE SIZE FILE.png\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (const int end = tools::helpOrUnknownOption(
            argc, argv, "usage: install_files man FILE | completion FILE | icon FRAME.png X Y SIDE SIZE FILE.png");
        end >= 0)
        return end;
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "man" && argc == 3) return writeText(argv[2], manPage()) ? 0 : 1;
    if (what == "completion" && argc == 3) return writeText(argv[2], completion()) ? 0 : 1;
    if (what == "icon" && argc == 8)
        return icon(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), argv[7]);
    return usage();
}
