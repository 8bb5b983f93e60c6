/*
 * Wraps a Java library as an external encoder: Prepare checks the tools, writes a small driver and
 * compiles it, and Command then builds the argument list that runs it. Prepare must succeed first,
 * since it sets the class path, and the work folder must outlive every use of the command.
 */
#include "JlhaEncoder.h"

#include <filesystem>
#include <fstream>

#include "Process.h"
#include "host/ProgramOnPath.h"

namespace {

const char* Jar = "/usr/share/java/jlha.jar";

const char* Source = R"(import java.io.*;
import java.nio.file.*;
import jp.gr.java_conf.dangan.util.lha.*;

// java Lh1Pack OUT IN: IN as one level-0 -lh1- member of OUT.
public class Lh1Pack {
  public static void main(String[] args) throws Exception {
    try (LhaOutputStream out = new LhaOutputStream(new BufferedOutputStream(new FileOutputStream(args[0])))) {
      LhaHeader header = new LhaHeader(Paths.get(args[1]).getFileName().toString());
      header.setCompressMethod(CompressMethod.LH1);
      header.setHeaderLevel(0);
      out.putNextEntry(header);
      try (InputStream in = new BufferedInputStream(new FileInputStream(args[1]))) {
        in.transferTo(out);
      }
      out.closeEntry();
    }
  }
}
)";

}  // namespace

std::optional<JlhaEncoder> JlhaEncoder::Prepare(const std::string& workDir, std::string& why) {
  if (!ProgramOnPath("java") || !ProgramOnPath("javac")) {
    why = "java or javac not installed";
    return std::nullopt;
  }
  if (!std::filesystem::exists(Jar)) {
    why = std::string(Jar) + " not installed (Debian package libjlha-java)";
    return std::nullopt;
  }
  // Java requires a public class to sit in a file of its own name.
  const std::filesystem::path source = std::filesystem::path(workDir) / "Lh1Pack.java";
  // The temporary stream closes at the end of this statement, so javac finds the whole text on
  // disk.
  std::ofstream(source) << Source;
  if (RunProcess({"javac", "-cp", Jar, "-d", workDir, source.string()}).Status != 0) {
    why = "javac failed on the driver";
    return std::nullopt;
  }
  JlhaEncoder encoder;
  // The jar supplies the library and workDir the compiled Lh1Pack class.
  encoder.ClassPath = std::string(Jar) + ":" + workDir;
  return encoder;
}

std::vector<std::string> JlhaEncoder::Command(const std::string& archive, const std::string& input) const {
  // Archive before input, the order in which main reads its arguments.
  return {"java", "-cp", ClassPath, "Lh1Pack", archive, input};
}
