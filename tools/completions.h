// Shell completions for talmo, made from the command line it is defined with
// (the same CLI11 App that makes the help and the manual page), never from a
// list kept by hand. A script offers the commands; each command's options
// (and, before the command, talmo's own); the words of an option that takes
// fixed words (addChoice); files and folders for the positionals and for the
// options that take a path (addPath). What the help hides (an option or a
// command without a group) the completions hide too. Each script is whole,
// for the folder its shell reads completions from:
//   bash  share/bash-completion/completions/PROGRAM
//   zsh   share/zsh/vendor-completions/_PROGRAM
//   fish  share/fish/vendor_completions.d/PROGRAM.fish
#ifndef TALMO_TOOLS_COMPLETIONS_H
#define TALMO_TOOLS_COMPLETIONS_H

#include <CLI/CLI.hpp>
#include <string>

namespace talmo {

// The completion script for program, whose command line is app, in shell:
// bash, zsh or fish (else std::invalid_argument).
std::string completionScript(const CLI::App& app, const std::string& program,
                             const std::string& shell);

}  // namespace talmo

#endif
