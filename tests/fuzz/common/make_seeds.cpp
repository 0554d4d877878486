// Writes the generated seeds of one fuzz target into a folder: inputs at the structural
// extremes that random mutation rarely builds (nesting a million deep, a line of a million
// digits, a hundred thousand keys or lines, a 400-digit number). The same arguments always
// give the same files.
//
//   make_seeds OUTDIR json FRAME_FILE   FRAME_FILE holds a JSON text with one @, where each
//                                       value goes (a key the target reads)
//   make_seeds OUTDIR lines             line-based text: the DDR parameter text, number text

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string repeat(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

std::string nested_arrays(std::size_t depth) {
    return repeat("[", depth) + repeat("]", depth);
}

std::string nested_objects(std::size_t depth) {
    return repeat("{\"a\":", depth) + "0" + repeat("}", depth);
}

std::string many_keys(std::size_t count) {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i) {
        text += (i ? ",\n\"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    }
    return text + "}";
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

class Writer {
  public:
    explicit Writer(std::string dir) : dir_(std::move(dir)) {}
    void put(const char* name, const std::string& bytes) {
        std::ofstream f(dir_ + "/" + name, std::ios::binary | std::ios::trunc);
        f << bytes;
        if (!f.good()) {
            std::fprintf(stderr, "make_seeds: cannot write %s/%s\n", dir_.c_str(), name);
            ok_ = false;
        }
    }
    bool ok() const { return ok_; }

  private:
    std::string dir_;
    bool ok_ = true;
};

void json_seeds(Writer& out, const std::string& frame) {
    const std::size_t at = frame.find('@');
    const auto framed = [&](const std::string& value) {
        return frame.substr(0, at) + value + frame.substr(at + 1);
    };
    out.put("gen_nest_arrays_1e3", framed(nested_arrays(1000)));
    out.put("gen_nest_arrays_1e5", framed(nested_arrays(100000)));
    out.put("gen_nest_arrays_1e6", framed(nested_arrays(1000000)));
    out.put("gen_nest_objects_1e5", framed(nested_objects(100000)));
    out.put("gen_nest_open_1e6", repeat("[", 1000000));
    out.put("gen_digits_line_1e6", framed(repeat("1", 1000000)));
    out.put("gen_digits_string_1e6", framed(quoted(repeat("1", 1000000))));
    out.put("gen_keys_1e5", framed(many_keys(100000)));
    out.put("gen_keys_top_1e5", many_keys(100000));
    out.put("gen_number_400_digits", framed(repeat("9", 400)));
    out.put("gen_number_string_400_digits", framed(quoted(repeat("9", 400))));
}

void line_seeds(Writer& out) {
    out.put("gen_digits_line_1e6", repeat("1", 1000000) + "\n");
    out.put("gen_zeros_line_1e6", "0x" + repeat("0", 999999) + "1\n");
    out.put("gen_lines_1e5", repeat("0x1\n", 100000));
    out.put("gen_number_400_digits", repeat("9", 400));
    out.put("gen_zeros_number_400_digits", repeat("0", 399) + "7");
}

bool read_frame(const char* path, std::string& frame) {
    std::ifstream f(path, std::ios::binary);
    frame.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return f.good() || f.eof() ? frame.find('@') != std::string::npos : false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string family = argc >= 3 ? argv[2] : "";
    Writer out(argc >= 2 ? argv[1] : "");
    if (family == "json" && argc == 4) {
        std::string frame;
        if (!read_frame(argv[3], frame)) {
            std::fprintf(stderr, "make_seeds: %s holds no JSON text with an @\n", argv[3]);
            return 1;
        }
        json_seeds(out, frame);
    } else if (family == "lines" && argc == 3) {
        line_seeds(out);
    } else {
        std::fprintf(stderr,
                     "usage: make_seeds OUTDIR json FRAME_FILE | make_seeds OUTDIR lines\n");
        return 2;
    }
    return out.ok() ? 0 : 1;
}
