#include "app/completion.h"

#include <algorithm>
#include <cctype>

namespace cgpotts::app {
namespace {

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Every word comes from the program's tables (names and options of
// letters, digits and '-'), so it needs no quoting; anything else is left
// out rather than quoted.
bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A name ([A-Za-z0-9][A-Za-z0-9_.-]*) or an option (-x, --name-of-it).
bool plain_word(const std::string& w) {
  if (w.empty()) return false;
  const std::size_t dashes = w.rfind("--", 0) == 0 ? 2 : w[0] == '-' ? 1 : 0;
  if (w.size() == dashes || !alnum(w[dashes])) return false;
  for (std::size_t i = dashes; i < w.size(); ++i)
    if (!alnum(w[i]) && w[i] != '-' && (dashes > 0 || (w[i] != '_' && w[i] != '.'))) return false;
  return true;
}

std::vector<std::string> plain(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& w : words)
    if (plain_word(w)) out.push_back(w);
  return out;
}

std::vector<std::string> names(const std::vector<CompletedCommand>& commands) {
  std::vector<std::string> out;
  for (const CompletedCommand& c : commands) out.push_back(c.name);
  return plain(out);
}

std::string bash_script(const std::vector<std::string>& top, const std::vector<CompletedCommand>& subcommands,
                        const std::vector<CompletedCommand>& verbs) {
  std::string s =
      "# bash completion of cgpotts, made by `cgpotts completion bash` from the program's own tables.\n"
      "_cgpotts() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} words= files=1\n"
      "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
      "    words=\"" +
      joined(names(subcommands)) + " " + joined(plain(top)) +
      "\"\n"
      "    files=\n"
      "  else\n"
      "    case ${COMP_WORDS[1]} in\n";
  for (const CompletedCommand& c : subcommands) {
    if (plain({c.name}).empty()) continue;
    s += "      " + c.name + ")\n";
    if (c.name == "campaign") {
      s += "        if [ \"$COMP_CWORD\" -eq 2 ]; then\n"
           "          words=\"" +
           joined(names(verbs)) +
           "\"\n"
           "          files=\n"
           "        else\n"
           "          case ${COMP_WORDS[2]} in\n";
      for (const CompletedCommand& v : verbs)
        if (!plain({v.name}).empty()) s += "            " + v.name + ") words=\"" + joined(plain(v.words)) + "\" ;;\n";
      s += "          esac\n"
           "        fi ;;\n";
    } else {
      s += "        words=\"" + joined(plain(c.words)) + "\"" + (c.files ? "" : "; files=") + " ;;\n";
    }
  }
  s += "      *) words=\"" + joined(plain(top)) +
       "\" ;;\n"
       "    esac\n"
       "  fi\n"
       "  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
       "  if [ -n \"$files\" ] && [[ $cur != -* ]]; then\n"
       "    local IFS=$'\\n'\n"
       "    COMPREPLY+=($(compgen -f -- \"$cur\"))\n"
       "  fi\n"
       "}\n"
       "complete -o filenames -F _cgpotts cgpotts\n";
  return s;
}

std::string zsh_script(const std::vector<std::string>& top, const std::vector<CompletedCommand>& subcommands,
                       const std::vector<CompletedCommand>& verbs) {
  std::string s =
      "#compdef cgpotts\n"
      "# zsh completion of cgpotts, made by `cgpotts completion zsh` from the program's own tables.\n"
      "local -a choices\n"
      "local files=1\n"
      "if (( CURRENT == 2 )); then\n"
      "  choices=(" +
      joined(names(subcommands)) + " " + joined(plain(top)) +
      ")\n"
      "  files=\n"
      "else\n"
      "  case $words[2] in\n";
  for (const CompletedCommand& c : subcommands) {
    if (plain({c.name}).empty()) continue;
    s += "    " + c.name + ")\n";
    if (c.name == "campaign") {
      s += "      if (( CURRENT == 3 )); then\n"
           "        choices=(" +
           joined(names(verbs)) +
           ")\n"
           "        files=\n"
           "      else\n"
           "        case $words[3] in\n";
      for (const CompletedCommand& v : verbs)
        if (!plain({v.name}).empty()) s += "          " + v.name + ") choices=(" + joined(plain(v.words)) + ") ;;\n";
      s += "        esac\n"
           "      fi ;;\n";
    } else {
      s += "      choices=(" + joined(plain(c.words)) + ")" + (c.files ? "" : "; files=") + " ;;\n";
    }
  }
  s += "    *) choices=(" + joined(plain(top)) +
       ") ;;\n"
       "  esac\n"
       "fi\n"
       "compadd -a choices\n"
       "if [[ -n $files && $PREFIX != -* ]]; then _files; fi\n";
  return s;
}

}  // namespace

std::vector<std::string> options_in(const std::string& usage) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < usage.size(); ++i) {
    // An option starts with '-' after anything but a letter, digit or '-'.
    if (usage[i] != '-' || (i > 0 && (alnum(usage[i - 1]) || usage[i - 1] == '-'))) continue;
    std::size_t end = i + (i + 1 < usage.size() && usage[i + 1] == '-' ? 2 : 1);
    if (end >= usage.size() || !std::isalpha(static_cast<unsigned char>(usage[end]))) continue;
    while (end < usage.size() && (alnum(usage[end]) || usage[end] == '-')) ++end;
    const std::string o = usage.substr(i, end - i);
    if (std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
    i = end - 1;
  }
  return out;
}

std::string completion_script(const std::string& shell, const std::vector<std::string>& top,
                              const std::vector<CompletedCommand>& subcommands,
                              const std::vector<CompletedCommand>& verbs) {
  if (shell == "bash") return bash_script(top, subcommands, verbs);
  if (shell == "zsh") return zsh_script(top, subcommands, verbs);
  return {};
}

}  // namespace cgpotts::app
