// A program that ends as soon as it starts, writing its arguments to the file named first.
#include <fstream>

int main(int argc, char** argv) {
    if (argc > 1) {
        std::ofstream out(argv[1], std::ios::binary); // the same bytes on every system
        for (int i = 2; i < argc; ++i)
            out << argv[i] << '\n';
    }
    return 3;
}
