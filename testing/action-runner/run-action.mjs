// Carries out a composite action (action.yml) as GitHub's runner does, offline, for tests:
//
//   node run-action.mjs TOOLS_DIR ACTION_DIR JOB_JSON
//
// TOOLS_DIR holds node_modules with @actions/expressions and js-yaml (tests/ci-configs pins
// them). JOB_JSON is a file holding the job around the step that uses the action:
//   {"with": {INPUT: VALUE}, "github": {...}, "runner": {...}, "env": {...},
//    "workspace": DIR, "temp": DIR}
// github and runner are those contexts (runner.tool_cache and runner.temp among them), env the
// job's environment; github.action_path is ACTION_DIR. A VALUE of "with" may hold ${{ }}.
//
// As the runner does: the inputs are the "with" values, else the declared defaults, each
// evaluated with GitHub's expression library; an input the action does not declare is an error.
// Each step's if: (success() unless a status function is named), env:, working-directory: and
// run: are evaluated over the inputs, github, runner, steps and env contexts; each run: is a
// file run by `bash --noprofile --norc -eo pipefail FILE`, in an environment with GITHUB_OUTPUT,
// GITHUB_ENV, GITHUB_PATH, GITHUB_STEP_SUMMARY, GITHUB_ACTION_PATH, RUNNER_TOOL_CACHE,
// RUNNER_TEMP and the rest of the runner's variables, and PATH led by what steps wrote to
// GITHUB_PATH. After a step, its outputs and environment are read back from those files. A step
// that fails skips the later steps whose if: asks for success. The action's outputs are
// evaluated last.
//
// Prints {"conclusion": "success"|"failure", "steps": {ID: {"outcome", "outputs"}},
// "outputs": {...}, "path": [...]} on standard output; the steps' own output goes to standard
// error. Exit status 0 when the action was carried out (whatever its conclusion), 2 when it
// could not be (a bad action or job, an undeclared input, an expression that does not parse).
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";

class RunnerError extends Error {}

function fail(message) {
  throw new RunnerError(message);
}

const [toolsDir, actionDir, jobFile] = process.argv.slice(2);
if (!toolsDir || !actionDir || !jobFile) {
  process.stderr.write("usage: node run-action.mjs TOOLS_DIR ACTION_DIR JOB_JSON\n");
  process.exit(2);
}
const modules = path.join(path.resolve(toolsDir), "node_modules");
const yaml = createRequire(path.join(modules, "noop.js"))("js-yaml");
const { Lexer, Parser, Evaluator, data } = await import(
  pathToFileURL(path.join(modules, "@actions/expressions/dist/index.js")).href);

const kContexts = ["github", "runner", "env", "inputs", "steps"];
const kStatusFunctions = ["success", "failure", "always", "cancelled"];

// --- Expressions ---------------------------------------------------------------------------

// The value of one expression over `contexts` (plain objects), with the status functions.
function evaluate(expression, contexts, jobFailed) {
  const lexed = new Lexer(expression).lex();
  const functionInfo = kStatusFunctions.map((name) => ({ name, minArgs: 0, maxArgs: 0 }));
  let tree;
  try {
    tree = new Parser(lexed.tokens, kContexts, functionInfo).parse();
  } catch (e) {
    fail(`the expression "${expression}" does not parse: ${e.message}`);
  }
  const status = {
    success: !jobFailed,
    failure: jobFailed,
    always: true,
    cancelled: false,
  };
  const functions = new Map(kStatusFunctions.map((name) => [name, {
    name, minArgs: 0, maxArgs: 0, call: () => new data.BooleanData(status[name]),
  }]));
  const context = JSON.parse(JSON.stringify(contexts), data.reviver);
  return new Evaluator(tree, context, functions).evaluate();
}

// An expression's value as text, as the runner puts it into a string.
function text(value) {
  switch (value.kind) {
    case data.Kind.Null: return "";
    case data.Kind.Array:
    case data.Kind.Dictionary:
    case data.Kind.CaseSensitiveDictionary:
      return JSON.stringify(value, data.replacer);
    default: return value.coerceString();
  }
}

// Where the expression that starts at `from` (just past "${{") ends: the index of its "}}",
// skipping string literals, in which a quote is written twice.
function closing(template, from) {
  let quoted = false;
  for (let i = from; i < template.length; i++) {
    if (template[i] === "'") {
      if (quoted && template[i + 1] === "'") { i++; continue; }
      quoted = !quoted;
    } else if (!quoted && template.startsWith("}}", i)) {
      return i;
    }
  }
  fail(`an expression is not closed: ${template}`);
}

// A string with ${{ }} in it, each replaced by its value's text.
function expand(template, contexts, jobFailed = false) {
  if (typeof template !== "string") return template == null ? "" : String(template);
  let out = "";
  let at = 0;
  for (let start; (start = template.indexOf("${{", at)) >= 0;) {
    const end = closing(template, start + 3);
    out += template.slice(at, start) + text(evaluate(template.slice(start + 3, end), contexts,
      jobFailed));
    at = end + 2;
  }
  return out + template.slice(at);
}

// Whether a step runs: its if:, with or without ${{ }}, and success() && ... unless it names a
// status function itself.
function shouldRun(condition, contexts, jobFailed) {
  let expression = condition == null ? "success()" : String(condition).trim();
  const whole = expression.match(/^\$\{\{([\s\S]*)\}\}$/);
  if (whole) expression = whole[1];
  if (!kStatusFunctions.some((name) => new RegExp(`\\b${name}\\s*\\(`).test(expression))) {
    expression = `success() && (${expression})`;
  }
  const value = evaluate(expression, contexts, jobFailed);
  return value.kind === data.Kind.Boolean ? value.coerceString() === "true" : text(value) !== "" &&
    text(value) !== "0" && text(value) !== "false";
}

// --- The files a step writes to --------------------------------------------------------------

// NAME=VALUE lines and NAME<<DELIMITER ... DELIMITER blocks, as GITHUB_OUTPUT and GITHUB_ENV
// hold them.
function readCommandFile(file) {
  const values = {};
  if (!fs.existsSync(file)) return values;
  const lines = fs.readFileSync(file, "utf8").split(/\r?\n/);
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line === "") continue;
    const heredoc = line.match(/^([^=<]+)<<(.+)$/);
    if (heredoc) {
      const body = [];
      for (i++; i < lines.length && lines[i] !== heredoc[2]; i++) body.push(lines[i]);
      if (i >= lines.length) fail(`${file}: ${heredoc[1]}'s delimiter never comes`);
      values[heredoc[1]] = body.join("\n");
      continue;
    }
    const equals = line.indexOf("=");
    if (equals <= 0) fail(`${file}: a line that sets nothing: ${line}`);
    values[line.slice(0, equals)] = line.slice(equals + 1);
  }
  return values;
}

// --- The action --------------------------------------------------------------------------------

function main() {
  const job = JSON.parse(fs.readFileSync(jobFile, "utf8"));
  const actionPath = path.resolve(actionDir);
  const metadataFile = ["action.yml", "action.yaml"].map((f) => path.join(actionPath, f))
    .find((f) => fs.existsSync(f)) ?? fail(`no action.yml in ${actionPath}`);
  const action = yaml.load(fs.readFileSync(metadataFile, "utf8"));
  if (action?.runs?.using !== "composite") fail("the action is not a composite action");

  const workspace = path.resolve(job.workspace ?? process.cwd());
  const temp = path.resolve(job.temp ?? fail("the job names no temp folder"));
  const github = { ...job.github, action_path: actionPath, workspace };
  const runner = { ...job.runner };
  let env = { ...job.env };
  const declared = action.inputs ?? {};

  // The inputs, evaluated where the action is used: before any of its steps.
  const outer = { github, runner, env, inputs: {}, steps: {} };
  for (const name of Object.keys(job.with ?? {})) {
    if (!(name in declared)) fail(`input '${name}' is not declared by the action`);
  }
  const inputs = {};
  for (const [name, input] of Object.entries(declared)) {
    const given = job.with && name in job.with ? job.with[name] : input?.default;
    inputs[name] = expand(given, outer);
  }

  const steps = {};
  const added = [];
  let jobFailed = false;
  const runnerVariables = {
    CI: "true",
    GITHUB_ACTIONS: "true",
    GITHUB_ACTION_PATH: actionPath,
    GITHUB_WORKSPACE: workspace,
    GITHUB_SERVER_URL: github.server_url ?? "",
    GITHUB_REPOSITORY: github.repository ?? "",
    RUNNER_OS: runner.os ?? "",
    RUNNER_ARCH: runner.arch ?? "",
    RUNNER_TOOL_CACHE: runner.tool_cache ?? "",
    RUNNER_TEMP: runner.temp ?? temp,
  };

  (action.runs.steps ?? []).forEach((step, index) => {
    const id = step.id ?? `#${index + 1}`;
    // Only a step with an id is in the steps context.
    const record = (value) => { if (step.id) steps[step.id] = value; };
    const contexts = { github, runner, env, inputs, steps };
    if (step.uses) fail(`step ${id}: uses: is not carried out by this runner`);
    if (step.run == null) fail(`step ${id}: no run:`);
    if (step.shell !== "bash") fail(`step ${id}: shell must be bash, not ${step.shell}`);
    if (!shouldRun(step.if, contexts, jobFailed)) {
      record({ outcome: "skipped", conclusion: "skipped", outputs: {} });
      return;
    }
    const stepEnv = {};
    for (const [name, value] of Object.entries(step.env ?? {})) {
      stepEnv[name] = expand(value, contexts, jobFailed);
    }
    const script = expand(step.run, contexts, jobFailed);
    const cwd = step["working-directory"]
      ? path.resolve(workspace, expand(step["working-directory"], contexts, jobFailed))
      : workspace;

    const files = {};
    for (const name of ["GITHUB_OUTPUT", "GITHUB_ENV", "GITHUB_PATH", "GITHUB_STEP_SUMMARY"]) {
      files[name] = path.join(temp, `${name.toLowerCase()}-${index}`);
      fs.writeFileSync(files[name], "");
    }
    const scriptFile = path.join(temp, `step-${index}.sh`);
    fs.writeFileSync(scriptFile, script);
    const processEnv = { ...process.env, ...env, ...runnerVariables, ...files, ...stepEnv };
    processEnv.PATH = [...added, processEnv.PATH ?? ""].join(path.delimiter);
    const result = spawnSync("bash", ["--noprofile", "--norc", "-eo", "pipefail", scriptFile], {
      cwd, env: processEnv, stdio: ["ignore", 2, 2],
    });
    if (result.error) fail(`step ${id}: bash did not start: ${result.error.message}`);

    const outcome = result.status === 0 ? "success" : "failure";
    record({ outcome, conclusion: outcome, outputs: readCommandFile(files.GITHUB_OUTPUT) });
    env = { ...env, ...readCommandFile(files.GITHUB_ENV) };
    const newPaths = fs.readFileSync(files.GITHUB_PATH, "utf8").split(/\r?\n/).filter((p) => p);
    added.unshift(...newPaths.reverse());
    if (outcome === "failure") jobFailed = true;
  });

  const contexts = { github, runner, env, inputs, steps };
  const outputs = {};
  for (const [name, output] of Object.entries(action.outputs ?? {})) {
    outputs[name] = expand(output?.value, contexts, jobFailed);
  }
  process.stdout.write(JSON.stringify({
    conclusion: jobFailed ? "failure" : "success", steps, outputs, path: added,
  }) + "\n");
}

try {
  main();
} catch (e) {
  if (!(e instanceof RunnerError)) throw e;
  process.stderr.write(`run-action: ${e.message}\n`);
  process.exit(2);
}
