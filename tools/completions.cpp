// The shell completion scripts (see completions.h): the App tree read once
// into a small model, which each shell's writer turns into its script.
#include "completions.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

#include "command_line.h"

namespace talmo {

namespace {

enum class Takes { kNothing, kText, kPath, kWords };

struct OptionModel {
  std::vector<std::string> names;  // -o, --output
  std::string description;
  Takes takes = Takes::kNothing;
  std::vector<std::string> words;
  bool repeats = false;
};

struct CommandModel {
  std::string name;  // empty for the program itself
  std::string description;
  std::vector<OptionModel> options;
  bool takesPaths = false;  // it has positionals: files, folders or -
};

// The first line of a description: a completion shows one.
std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

CommandModel modelOf(const CLI::App& app, const std::string& name) {
  CommandModel model{name, firstLine(app.get_description()), {}, false};
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_group().empty()) continue;  // hidden from the help
    // Every positional of talmo's names a file or folder (or - for a
    // standard stream).
    if (option->get_positional()) model.takesPaths = true;
    if (!option->nonpositional()) continue;
    OptionModel o;
    for (const std::string& s : option->get_snames()) o.names.push_back("-" + s);
    for (const std::string& l : option->get_lnames()) o.names.push_back("--" + l);
    o.description = firstLine(option->get_description());
    o.words = choicesOf(*option);
    if (option->get_items_expected_max() == 0) {
      o.takes = Takes::kNothing;
    } else if (!o.words.empty()) {
      o.takes = Takes::kWords;
    } else if (takesPath(*option)) {
      o.takes = Takes::kPath;
    } else {
      o.takes = Takes::kText;
    }
    o.repeats = o.takes != Takes::kNothing && option->get_items_expected_max() > 1;
    model.options.push_back(std::move(o));
  }
  return model;
}

std::string joined(const std::vector<std::string>& words, const std::string& between) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text.append(i > 0 ? between : "").append(words[i]);
  return text;
}

// The names of a command's options that take a value: before the command,
// such an option's value is not the command.
std::vector<std::string> namesTakingValues(const CommandModel& c) {
  std::vector<std::string> names;
  for (const OptionModel& o : c.options) {
    if (o.takes != Takes::kNothing) names.insert(names.end(), o.names.begin(), o.names.end());
  }
  return names;
}

// A shell function's name for program: its name, its other characters as "_".
std::string functionName(const std::string& program) {
  std::string name = program;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Text inside single quotes, for bash and zsh.
std::string singleQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// bash: one function. It finds the command (the first word that is neither
// an option nor an option's value), then offers what the word before the
// cursor takes, else options, commands or paths.
std::string bashScript(const CommandModel& top, const std::vector<CommandModel>& commands,
                       const std::string& program) {
  std::string fn = "_" + functionName(program);
  std::vector<std::string> topValued = namesTakingValues(top), commandNames, pathCommands;
  std::vector<std::string> pathCases, textCases;
  std::ostringstream words;
  auto valueCases = [&](const CommandModel& c) {
    for (const OptionModel& o : c.options) {
      for (const std::string& n : o.names) {
        std::string pattern = singleQuoted(c.name + "/" + n);
        if (o.takes == Takes::kPath) pathCases.push_back(pattern);
        if (o.takes == Takes::kText) textCases.push_back(pattern);
        if (o.takes == Takes::kWords) {
          words << "    " << pattern << ")\n      " << fn << "_words "
                << singleQuoted(joined(o.words, " ")) << "\n      return ;;\n";
        }
      }
    }
  };
  std::ostringstream optionCases;
  auto optionCase = [&](const CommandModel& c) {
    std::vector<std::string> names;
    for (const OptionModel& o : c.options)
      names.insert(names.end(), o.names.begin(), o.names.end());
    optionCases << "      " << singleQuoted(c.name) << ") " << fn << "_words "
                << singleQuoted(joined(names, " ")) << " ;;\n";
  };
  valueCases(top);
  optionCase(top);
  for (const CommandModel& c : commands) {
    commandNames.push_back(c.name);
    if (c.takesPaths) pathCommands.push_back(singleQuoted(c.name));
    valueCases(c);
    optionCase(c);
  }

  std::ostringstream s;
  s << "# bash completion for " << program << ": its commands, their options, the words an\n"
    << "# option takes, and paths. Made by " << program
    << " --completion bash from the definitions\n"
    << "# of its command line.\n"
    << fn << "() {\n"
    << "  local cur=${COMP_WORDS[COMP_CWORD]} prev='' command='' i\n"
    << "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
    << "  # bash splits --option=value at the \"=\": the value is completed alone.\n"
    << "  if [[ $cur == = ]]; then\n"
    << "    cur=\n"
    << "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
    << "    prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
    << "  fi\n"
    << "  # The command: the first word that is neither an option nor its value.\n"
    << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
    << "    case ${COMP_WORDS[i]} in\n";
  if (!topValued.empty()) {
    s << "      " << joined(topValued, " | ") << ")\n"
      << "        [[ ${COMP_WORDS[i + 1]-} == = ]] && ((i++))\n"
      << "        ((i++)) ;;\n";
  }
  s << "      -* | =) ;;\n"
    << "      *)\n"
    << "        command=${COMP_WORDS[i]}\n"
    << "        break ;;\n"
    << "    esac\n"
    << "  done\n"
    << "  case $command/$prev in\n";
  if (!pathCases.empty()) {
    s << "    " << joined(pathCases, " | ") << ")\n      " << fn << "_paths\n      return ;;\n";
  }
  s << words.str();
  if (!textCases.empty()) {
    s << "    " << joined(textCases, " | ") << ")\n      COMPREPLY=()\n      return ;;\n";
  }
  s << "  esac\n"
    << "  if [[ $cur == -* ]]; then\n"
    << "    case $command in\n"
    << optionCases.str() << "    esac\n"
    << "  elif [[ -z $command ]]; then\n"
    << "    " << fn << "_words " << singleQuoted(joined(commandNames, " ")) << "\n";
  if (!pathCommands.empty()) {
    s << "  else\n"
      << "    case $command in\n"
      << "      " << joined(pathCommands, " | ") << ") " << fn << "_paths ;;\n"
      << "    esac\n";
  }
  s << "  fi\n"
    << "}\n"
    << fn << "_words() {\n"
    << "  mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$cur\")\n"
    << "}\n"
    << "# Files and folders, a folder with its \"/\" (compopt works only while\n"
    << "# readline completes).\n"
    << fn << "_paths() {\n"
    << "  compopt -o filenames 2>/dev/null\n"
    << "  mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
    << "}\n"
    << "complete -F " << fn << " " << program << "\n";
  return s.str();
}

// zsh: in brackets, a description's backslashes and brackets escaped.
std::string zshDescription(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '[' || c == ']') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// zsh: the arguments of _arguments, one a line, for a command's options and
// positionals.
std::string zshArguments(const CommandModel& c, const std::string& indent) {
  std::string lines;
  for (const OptionModel& o : c.options) {
    std::string exclusions =
        o.repeats || o.names.size() < 2 ? "" : "(" + joined(o.names, " ") + ")";
    std::string value;
    if (o.takes == Takes::kPath) value = ":path:_files";
    if (o.takes == Takes::kText) value = ":value: ";
    if (o.takes == Takes::kWords) {
      std::string words;
      for (const std::string& w : o.words) {
        for (char ch : w) {
          if (std::string(" \\()'\"$`").find(ch) != std::string::npos) words += '\\';
          words += ch;
        }
        words += ' ';
      }
      if (!words.empty()) words.pop_back();
      value = ":value:(" + words + ")";
    }
    for (const std::string& n : o.names) {
      // A value after a short name may be joined to it or the next word; after
      // a long one, after "=" or the next word.
      std::string form = o.takes == Takes::kNothing ? "" : n.size() == 2 ? "+" : "=";
      lines += indent +
               singleQuoted(exclusions + (o.repeats ? "*" : "") + n + form + "[" +
                            zshDescription(o.description) + "]" + value) +
               " \\\n";
    }
  }
  if (c.takesPaths) lines += indent + "'*:file:_files' \\\n";
  return lines;
}

// zsh: a #compdef file. The program's options and its command, then the
// command's options and positionals.
std::string zshScript(const CommandModel& top, const std::vector<CommandModel>& commands,
                      const std::string& program) {
  std::string fn = "_" + program;
  std::ostringstream s;
  s << "#compdef " << program << "\n"
    << "# zsh completion for " << program << ": its commands, their options, the words an\n"
    << "# option takes, and paths. Made by " << program
    << " --completion zsh from the definitions\n"
    << "# of its command line.\n"
    << fn << "() {\n"
    << "  local curcontext=$curcontext state state_descr line ret=1\n"
    << "  typeset -A opt_args\n"
    << "  _arguments -C \\\n"
    << zshArguments(top, "    ") << "    '1: :->command' \\\n"
    << "    '*:: :->argument' && ret=0\n"
    << "  case $state in\n"
    << "    command)\n"
    << "      local -a commands=(\n";
  for (const CommandModel& c : commands) {
    s << "        " << singleQuoted(c.name + ":" + c.description) << "\n";
  }
  s << "      )\n"
    << "      _describe -t commands " << singleQuoted(program + " command")
    << " commands && ret=0 ;;\n"
    << "    argument)\n"
    << "      curcontext=${curcontext%:*:*}:" << program << "-$words[1]:\n"
    << "      case $words[1] in\n";
  for (const CommandModel& c : commands) {
    s << "        " << singleQuoted(c.name) << ")\n"
      << "          _arguments -s \\\n"
      << zshArguments(c, "            ") << "            && ret=0 ;;\n";
  }
  s << "      esac ;;\n"
    << "  esac\n"
    << "  return ret\n"
    << "}\n"
    << fn << " \"$@\"\n";
  return s.str();
}

// fish: text inside single quotes.
std::string fishQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// fish: one complete line an option, under the condition that holds where
// it is given (before a command, or after that command).
std::string fishOptions(const CommandModel& c, const std::string& program,
                        const std::string& condition) {
  std::string lines;
  for (const OptionModel& o : c.options) {
    std::string line = "complete -c " + program + " -n " + condition;
    for (const std::string& n : o.names) {
      line += (n.size() == 2 ? " -s " + n.substr(1) : " -l " + n.substr(2));
    }
    if (o.takes == Takes::kPath) line += " -r -F";
    if (o.takes == Takes::kText) line += " -x";
    if (o.takes == Takes::kWords) line += " -x -a " + fishQuoted(joined(o.words, " "));
    lines += line + " -d " + fishQuoted(o.description) + "\n";
  }
  return lines;
}

// fish: the command is found as bash finds it, by a function of the script:
// fish's own __fish_use_subcommand would take the value of an option before
// the command (talmo --plugin x.lil) for the command. Paths only where a
// command takes them or an option's value is one.
std::string fishScript(const CommandModel& top, const std::vector<CommandModel>& commands,
                       const std::string& program) {
  std::string fn = "__" + functionName(program) + "_command_is";
  std::vector<std::string> topValued = namesTakingValues(top);
  std::ostringstream s;
  s << "# fish completion for " << program << ": its commands, their options, the words an\n"
    << "# option takes, and paths. Made by " << program
    << " --completion fish from the definitions\n"
    << "# of its command line.\n"
    << "\n"
    << "# Whether the command is the one named (none named: whether no command is\n"
    << "# given yet). The command is the first word that is neither an option nor\n"
    << "# the value of one of " << program << "'s own options.\n"
    << "function " << fn << "\n"
    << "    set -l words (commandline -opc)\n"
    << "    set -e words[1]\n"
    << "    set -l command\n"
    << "    while set -q words[1]\n"
    << "        switch $words[1]\n";
  if (!topValued.empty()) {
    s << "            case " << joined(topValued, " ") << "\n"
      << "                set -e words[1]\n";
  }
  s << "            case '-*'\n"
    << "            case '*'\n"
    << "                set command $words[1]\n"
    << "                break\n"
    << "        end\n"
    << "        set -e words[1]\n"
    << "    end\n"
    << "    test \"$command\" = \"$argv[1]\"\n"
    << "end\n"
    << "\n"
    << "complete -c " << program << " -f\n"
    << fishOptions(top, program, fn);
  for (const CommandModel& c : commands) {
    s << "complete -c " << program << " -n " << fn << " -a " << fishQuoted(c.name) << " -d "
      << fishQuoted(c.description) << "\n";
  }
  for (const CommandModel& c : commands) {
    std::string condition = fishQuoted(fn + " " + c.name);
    if (c.takesPaths) s << "complete -c " << program << " -n " << condition << " -F\n";
    s << fishOptions(c, program, condition);
  }
  return s.str();
}

}  // namespace

std::string completionScript(const CLI::App& app, const std::string& program,
                             const std::string& shell) {
  CommandModel top = modelOf(app, "");
  std::vector<CommandModel> commands;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_group().empty()) continue;  // hidden from the help
    commands.push_back(modelOf(*command, command->get_name()));
    // Every command lets the program's settings through (talmo's commands
    // fall through to it): they are offered after the command too.
    CommandModel& c = commands.back();
    for (const OptionModel& o : top.options) {
      if (o.takes == Takes::kNothing) continue;
      bool named = std::any_of(c.options.begin(), c.options.end(), [&](const OptionModel& mine) {
        return std::find_first_of(mine.names.begin(), mine.names.end(), o.names.begin(),
                                  o.names.end()) != mine.names.end();
      });
      if (!named) c.options.push_back(o);
    }
  }
  if (shell == "bash") return bashScript(top, commands, program);
  if (shell == "zsh") return zshScript(top, commands, program);
  if (shell == "fish") return fishScript(top, commands, program);
  throw std::invalid_argument("no completions for the shell " + shell + " (bash, zsh or fish)");
}

}  // namespace talmo
