// The phaser on whole projects: the real program on unphased diploid DNA
// whose true phases are known (tests/data/haplo/vosk_truth*, written by
// make_vosk_truth.py), the phase files it writes read back by the program,
// a missing-data character other than '?', and samples of the other data
// types read from their projects as a run reads them.
//
// Reference values: the haplotype frequencies of vosk_truth_table.txt by
// R haplo.stats 1.9.3, haplo.em(g, locus.label = paste0("s", 1:20),
// control = haplo.em.control(n.try = 20)): ACCAATCATCGAGTTGTGAA 0.44,
// ACTAGCCGCTGAGCTATAAG 0.14, GCTAGCCACCGAGCCGTAGG 0.14, ATCGGCCACTAAATCATAGG
// 0.08, ATCAACTATTAAACTACAGG 0.07, ATTGGTTGCCGGACCGCGGG 0.06,
// ACTAGCTGCCAGGCCACAAG 0.05, GTTGACCGTCAGATTGCGGA 0.02 (the founders' own
// shares in the data).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/scratch.h"
#include "popstats/PopGenetics.h"
#include "program_run.h"
#include "project/project_test_support.h"
#include "support/process_state.h"
#include "support/sanitized_build.h"
#include "vosk_test_support.h"

namespace quintle {
namespace {

namespace fs = std::filesystem;
fs::path const data_dir = fs::path(QUINTLE_TEST_DATA_DIR);

using Pair = std::pair<std::string, std::string>;

using test::settings_with;

std::map<std::string, std::string> phasing(int samples, int burnIn, int interval, double recombination = 0.0) {
    return {{"TaskNumber", "8"},
            {"GibbsInferGamPhase", "1"},
            {"GibbsOutputGamPhase", "1"},
            {"GibbsNumSamples", std::to_string(samples)},
            {"GibbsBurnIn", std::to_string(burnIn)},
            {"GibbsSamplingInterval", std::to_string(interval)},
            {"GibbsPercentageOfRecSteps", std::to_string(recombination)}};
}

std::string without_blanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// The two data lines of every individual in a phase file or in the report's
// phase table: name -> (gamete 1, gamete 2), alleles run together.
std::map<std::string, Pair> phases_in(std::string const& text, bool report) {
    std::map<std::string, Pair> out;
    std::istringstream in(text);
    std::string line, next;
    auto last_field = [](std::string const& l) { return without_blanks(l.substr(l.rfind('\t') + 1)); };
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m,
                              std::regex(report ? R"( *(\w+)\t +[0-9.]+\t\[ +\d+\]\t.*)" : R"(\t* *(\w+)\t *1 ?\t.*)")))
            continue;
        if (!std::getline(in, next)) break;
        out[m[1]] = {last_field(line), last_field(next)};
    }
    return out;
}

// The report's list of estimated haplotypes: definition -> count.
std::map<std::string, int> haplotype_counts(std::string const& report) {
    std::map<std::string, int> out;
    auto const from = report.find("List of estimated haplotype frequencies");
    auto const to = report.find("Estimated gametic phase of all individuals");
    if (from == std::string::npos || to == std::string::npos) return out;
    std::istringstream in(report.substr(from, to - from));
    std::regex const row(R"(   \[ +\d+\]\t +(\d+)\t(.*))");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, row)) out[without_blanks(m[2])] += std::stoi(m[1]);
    }
    return out;
}

// A sample of five unphased individuals of the given data type.
std::string project(char const* type, char const* separator, std::string const& data) {
    return std::string("[Profile]\n  Title=\"t\"\n  NbSamples=1\n  DataType=") + type +
           "\n  GenotypicData=1\n  GameticPhase=0\n  LocusSeparator=" + separator +
           "\n  MissingData='?'\n[Data]\n  [[Samples]]\n    SampleName=\"s\"\n    SampleSize=5\n    SampleData={\n" +
           data + "    }\n";
}

std::string const rflp_data =
    "      r1 1 0110\n           1001\n"
    "      r2 1 0110\n           0110\n"
    "      r3 1 1001\n           1001\n"
    "      r4 1 0101\n           1010\n"
    "      r5 1 0110\n           1001\n";
std::string const microsat_data =
    "      m1 1 120 130 150\n           124 134 152\n"
    "      m2 1 120 130 150\n           120 130 150\n"
    "      m3 1 ? 130 150\n           124 134 ?\n"
    "      m4 1 124 134 152\n           124 134 152\n"
    "      m5 1 120 134 150\n           124 130 152\n";
std::string const standard_data =
    "      s1 1 a x 1\n           b y 2\n"
    "      s2 1 a x 1\n           a x 1\n"
    "      s3 1 b y 2\n           b y 2\n"
    "      s4 1 a y 1\n           b x 2\n"
    "      s5 1 a x 2\n           b y 1\n";

class VoskProjectRun : public ::testing::Test {
protected:
    // Runs the program in the work folder on a project copied there (or
    // written there from `text`) with the corpus settings and `keys`.
    int run(std::string const& project, std::map<std::string, std::string> const& keys, std::string const& text = "") {
        if (text.empty())
            fs::copy_file(data_dir / "haplo" / project, work / project, fs::copy_options::overwrite_existing);
        else
            scratch::write_file(work / project, text);
        scratch::write_file(work / "pml_run.pms", settings_with(keys));
        scratch::write_file(work / "ssdefs.txt", "POP_LEVEL\n");
        return run_program(work.path(), project);
    }
    static int run_program(fs::path const& folder, std::string const& project) {
        std::string const command = "cd '" + folder.string() + "' && QUINTLE_SEED=13 '" + QUINTLE_BINARY + "' '" +
                                    project + "' stats.txt 0 1 > console.txt 2>&1";
        int const status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string file(std::string const& name) { return scratch::read_file(work / name); }
    scratch::Dir work{"quintle_vosk_projects"};
};

TEST_F(VoskProjectRun, FindsTheTruePhasesAndFrequencies) {
    // A long enough chain, half its steps recombination updates (which
    // undo a switch between distant sites in one move). Under the address
    // sanitizer a shorter one, held to the switch errors only.
    bool const full = !test::sanitized_build;
    ASSERT_EQ(run("vosk_truth.pmp", full ? phasing(200, 100000, 200, 0.5) : phasing(50, 20000, 100, 0.5)), 0);
    std::string const report = file("vosk_truth.res/vosk_truth.xml");
    std::map<std::string, Pair> const best =
        phases_in(file("vosk_truth.res/PhaseDistribution/Vosk_Best_Phases.pmp"), false);
    ASSERT_EQ(best.size(), 50u) << report;
    EXPECT_EQ(phases_in(report, true), best);

    // Switch errors: along each individual's heterozygous sites, the changes
    // of the estimated gamete 1 from one true gamete to the other.
    std::istringstream truth(scratch::read_file(data_dir / "haplo" / "vosk_truth_phases.txt"));
    int switches = 0, chances = 0;
    for (std::string name, a, b; truth >> name >> a >> b;) {
        ASSERT_TRUE(best.count(name)) << name;
        std::string const& e1 = best.at(name).first;
        std::string const& e2 = best.at(name).second;
        int following = -1;
        for (std::size_t k = 0; k < a.size(); ++k) {
            // The genotype itself is the data's.
            EXPECT_TRUE((e1[k] == a[k] && e2[k] == b[k]) || (e1[k] == b[k] && e2[k] == a[k])) << name;
            if (a[k] == b[k]) continue;
            int const now = e1[k] == a[k] ? 0 : 1;
            if (following >= 0) ++chances, switches += now != following;
            following = now;
        }
    }
    EXPECT_LT(switches, chances / 10) << switches << " switches of " << chances;

    std::map<std::string, int> const counts = haplotype_counts(report);
    int total = 0;
    for (auto const& [h, n] : counts) total += n;
    EXPECT_EQ(total, 100);
    if (!full) return;
    std::map<std::string, double> const em = {{"ACCAATCATCGAGTTGTGAA", 0.44}, {"ACTAGCCGCTGAGCTATAAG", 0.14},
                                              {"GCTAGCCACCGAGCCGTAGG", 0.14}, {"ATCGGCCACTAAATCATAGG", 0.08},
                                              {"ATCAACTATTAAACTACAGG", 0.07}, {"ATTGGTTGCCGGACCGCGGG", 0.06},
                                              {"ACTAGCTGCCAGGCCACAAG", 0.05}};
    for (auto const& [h, p] : em) {
        double const got = counts.count(h) ? counts.at(h) / 100.0 : 0.0;
        EXPECT_NEAR(got, p, 0.05) << h;
    }
}

TEST_F(VoskProjectRun, PhaseFilesReadBackAsProjects) {
    ASSERT_EQ(run("vosk_truth.pmp", phasing(3, 2000, 10)), 0);
    fs::path const folder = work.path() / "vosk_truth.res" / "PhaseDistribution";
    EXPECT_EQ(
        scratch::read_file(folder / "Vosk_PhaseDistribution.pmb"),
        "Vosk_Best_Phases.pmp\nVosk_EstimatedPhase#0.pmp\nVosk_EstimatedPhase#1.pmp\nVosk_EstimatedPhase#2.pmp\n");
    std::string const report = file("vosk_truth.res/vosk_truth.xml");
    std::string const bestFile = scratch::read_file(folder / "Vosk_Best_Phases.pmp");
    EXPECT_EQ(phases_in(bestFile, false), phases_in(report, true));
    EXPECT_NE(bestFile.find("\t\tSampleSize=50\n"), std::string::npos);

    // Every file, with a settings file of the plain diversity indices, is a
    // project the program reads without a warning.
    scratch::write_file(folder / "pml_run.pms", settings_with({{"TaskNumber", "1"}}));
    scratch::write_file(folder / "ssdefs.txt", "POP_LEVEL\n");
    for (std::string const name :
         {"Vosk_Best_Phases", "Vosk_EstimatedPhase#0", "Vosk_EstimatedPhase#1", "Vosk_EstimatedPhase#2"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run_program(folder, name + ".pmp"), 0);
        std::string const log = scratch::read_file(folder / (name + ".res") / "Pellomar_log.txt");
        EXPECT_NE(log.find("Successful run of " + name + ".pmp"), std::string::npos) << log;
        EXPECT_EQ(log.find("#[WARNING"), std::string::npos) << log;
        EXPECT_EQ(log.find("#[ERROR"), std::string::npos) << log;
        // Sampled phases of the same genotypes: each has every individual.
        EXPECT_EQ(phases_in(scratch::read_file(folder / (name + ".pmp")), false).size(), 50u);
    }

    // The same seed, the same section and files.
    auto section = [](std::string const& r) {
        auto const from = r.find("Estimation of gametic phase");
        return r.substr(from, r.find("Summary of computations") - from);
    };
    std::string const first = section(report) + bestFile + scratch::read_file(folder / "Vosk_EstimatedPhase#2.pmp");
    fs::remove_all(work.path() / "vosk_truth.res");
    ASSERT_EQ(run("vosk_truth.pmp", phasing(3, 2000, 10)), 0);
    EXPECT_EQ(section(file("vosk_truth.res/vosk_truth.xml")) + scratch::read_file(folder / "Vosk_Best_Phases.pmp") +
                  scratch::read_file(folder / "Vosk_EstimatedPhase#2.pmp"),
              first);
}

// Missing data at polymorphic sites only, written 'N'.
std::string const missing_n = R"([Profile]
  Title="Missing data written N"
  NbSamples=1
  DataType=DNA
  GenotypicData=1
  GameticPhase=0
  LocusSeparator=NONE
  MissingData='N'
[Data]
  [[Samples]]
    SampleName="s1"
    SampleSize=6
    SampleData={
      a1 1 ACGTACGT
           GCATACCT
      a2 1 ACNTACGT
           GCATACNT
      a3 1 ACGTACGT
           ACGTACGT
      a4 1 GCATACCT
           GCATACCT
      a5 1 GCGTACGT
           ACATACCT
      a6 1 NCGTACGT
           GCATACCT
    }
)";

TEST_F(VoskProjectRun, MissingDataCharacterSurvivesTheRoundTrip) {
    ASSERT_EQ(run("missing.pmp", phasing(3, 500, 5), missing_n), 0);
    fs::path const folder = work.path() / "missing.res" / "PhaseDistribution";
    std::string const best = scratch::read_file(folder / "Vosk_Best_Phases.pmp");
    EXPECT_NE(best.find("\tMissingData='N'\n"), std::string::npos) << best;

    // Read back as a run reads it: the same genotypes, N read as missing.
    test::LogGuard log("quintle_vosk_missing");
    test::ProfileGuard profile;
    test::AllelicDBGuard alleles;
    Project p;
    ASSERT_EQ(test::read_project(folder / "Vosk_Best_Phases.pmp", p), 1) << log.text();
    EXPECT_EQ(p.MissingData, 'N');
    Population const& s = *p.samples->Populations.data[0];
    std::map<std::string, std::vector<std::string>> const input = {
        {"a1", {"AG", "CC", "GA", "TT", "AA", "CC", "GC", "TT"}},
        {"a2", {"AG", "CC", "NA", "TT", "AA", "CC", "GN", "TT"}},
        {"a3", {"AA", "CC", "GG", "TT", "AA", "CC", "GG", "TT"}},
        {"a4", {"GG", "CC", "AA", "TT", "AA", "CC", "CC", "TT"}},
        {"a5", {"GA", "CC", "GA", "TT", "AA", "CC", "GC", "TT"}},
        {"a6", {"NG", "CC", "GA", "TT", "AA", "CC", "GC", "TT"}}};
    ASSERT_EQ(s.phenotypes.size(), 6);
    for (long i = 0; i < s.phenotypes.size(); ++i) {
        TPhenotype const* ph = s.phenotypes[i];
        std::string const g1 = without_blanks(ph->alleleString1.c_str());
        std::string const g2 = without_blanks(ph->alleleString2.c_str());
        std::vector<std::string> const& want = input.at(ph->name.c_str());
        ASSERT_EQ(g1.size(), want.size()) << ph->name;
        for (std::size_t k = 0; k < want.size(); ++k) {
            std::string got{g1[k], g2[k]}, sortedWant = want[k];
            std::sort(got.begin(), got.end());
            std::sort(sortedWant.begin(), sortedWant.end());
            EXPECT_EQ(got, sortedWant) << ph->name << " site " << k;
        }
    }
}

// The RFLP, microsatellite and standard-data drivers phase their unphased
// samples too; the phase files (for the last two, allele texts separated by
// blanks under a tab separator) read back without a warning.
TEST_F(VoskProjectRun, RflpMicrosatelliteAndStandardProjects) {
    for (auto const& [name, text] :
         {std::pair<std::string, std::string>{"rflp.pmp", project("RFLP", "NONE", rflp_data)},
          {"msat.pmp", project("MICROSAT", "WHITESPACE", microsat_data)},
          {"standard.pmp", project("STANDARD", "WHITESPACE", standard_data)}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run(name, phasing(2, 500, 5), text), 0);
        std::string const base = name.substr(0, name.find('.'));
        std::string const log = file(base + ".res/Pellomar_log.txt");
        EXPECT_NE(log.find("Successful run of " + name), std::string::npos) << log;
        EXPECT_NE(file(base + ".res/" + base + ".xml").find("Num. ambiguous individuals"), std::string::npos);
        fs::path const folder = work.path() / (base + ".res") / "PhaseDistribution";
        scratch::write_file(folder / "pml_run.pms", settings_with({{"TaskNumber", "1"}}));
        scratch::write_file(folder / "ssdefs.txt", "POP_LEVEL\n");
        EXPECT_EQ(run_program(folder, "Vosk_Best_Phases.pmp"), 0);
        std::string const back = scratch::read_file(folder / "Vosk_Best_Phases.res" / "Pellomar_log.txt");
        EXPECT_NE(back.find("Successful run of Vosk_Best_Phases.pmp"), std::string::npos) << back;
        EXPECT_EQ(back.find("#[WARNING"), std::string::npos) << back;
    }
}

// ---------------------------------------------------------------------------
// Samples of the other data types: their analysis drivers call the member
// as the DNA driver does.

class VoskOtherDataTypes : public test::ProjectDirTest {
protected:
    std::string phase(std::string const& name, std::string const& text) {
        test::put(dir / name, text);
        Project p;
        EXPECT_EQ(test::read_project(dir / name, p), 1) << log();
        p.options.TaskNumber = 8;
        EXPECT_EQ(p.make_run_possible(), 1) << log();
        settings& s = p.options;
        s.GibbsBurnIn = 2000;
        s.GibbsSamplingInterval = 10;
        s.GibbsNumSamples = 50;
        std::fstream f(dir / "section.txt", std::ios::in | std::ios::out | std::ios::trunc);
        s.ResultFile = &f;
        auto& pop = dynamic_cast<PopGenetics&>(*p.samples->Populations.data[0]);
        EXPECT_EQ(pop.comp_gam_phase_Gibbs(s), 1);
        f.close();
        return test::slurp(dir / "section.txt");
    }
};

TEST_F(VoskOtherDataTypes, RflpMicrosatellitesAndStandardData) {
    std::string const rflp = phase("rflp.pmp", project("RFLP", "NONE", rflp_data));
    EXPECT_NE(rflp.find("Num. ambiguous individuals : 3\n"), std::string::npos) << rflp;
    EXPECT_NE(rflp.find("\t0 1 1 0 \n"), std::string::npos) << rflp;

    // Missing alleles: written back as '?', and a missing allele is not a
    // heterozygous site: m3 has one heterozygous site only (taken for
    // alleles of size 0 its missing ones would make it ambiguous).
    std::string const msat = phase("msat.pmp", project("MICROSAT", "WHITESPACE", microsat_data));
    EXPECT_NE(msat.find("Num. ambiguous individuals : 2\n"), std::string::npos) << msat;
    // m3 keeps its random phase at its one heterozygous site (locus 1).
    EXPECT_NE(msat.find("]\t? 13"), std::string::npos) << msat;
    EXPECT_NE(msat.find(" ? \n"), std::string::npos) << msat;

    std::string const standard = phase("standard.pmp", project("STANDARD", "WHITESPACE", standard_data));
    EXPECT_NE(standard.find("Num. polymorphic loci      : 3\n"), std::string::npos) << standard;
    EXPECT_NE(standard.find("Num. ambiguous individuals : 3\n"), std::string::npos) << standard;
}

}  // namespace
}  // namespace quintle
