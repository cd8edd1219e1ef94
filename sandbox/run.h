// One run of a workflow and how it looks at a given moment.
//
// A run starts "Running" and reaches its workflow's final phase once its duration has passed (a
// duration of 0 means it has ended by the first look). Its steps run one after another, each
// taking an equal share of the duration; a finished chaos step carries chaos data with its probe
// success percentage, and a step still to come carries none. A run whose final phase is
// "Running" never ends: its last step never finishes.
//
// The view of a run holds every field that the ListWorkflowRun document selects, in its order:
//   identifiers{orgIdentifier,projectIdentifier,accountIdentifier}, workflowRunID, workflowID,
//   weightages[{experimentName,weightage}], updatedAt, createdAt (Unix milliseconds, as text),
//   infra{infraID,infraNamespace,infraType,isActive,isInfraConfirmed}, workflowName,
//   workflowManifest (JSON text), phase, resiliencyScore, experimentsPassed, experimentsFailed,
//   experimentsAwaited, experimentsStopped, experimentsNa, totalExperiments, executionData,
//   isRemoved, updatedBy{userID,username}, createdBy{username,userID}.
//
// executionData is JSON *text* (a string holding a JSON document) whose "nodes" object holds the
// run's root node first, then one node per step in running order. Each node has name, phase,
// type ("Steps" or "ChaosEngine"), startedAt, finishedAt and children; a finished chaos step
// also has chaosData{engineName, experimentName, experimentStatus, experimentVerdict,
// probeSuccessPercentage, lastUpdatedAt, namespace}. probeSuccessPercentage is the catalogue's
// value exactly: a JSON number for the built-in workflows, so that
//   jq 'map(select(has("chaosData"))) | .[].chaosData.probeSuccessPercentage'
// prints it bare (100), or a string ("100") when a catalogue file gives one.
#ifndef QEL_SANDBOX_RUN_H_
#define QEL_SANDBOX_RUN_H_

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "sandbox/catalog.h"
#include "sandbox/config.h"

namespace qel::sandbox {

using TimePoint = std::chrono::system_clock::time_point;

struct WorkflowRun {
  std::string notify_id{};
  std::string workflow_run_id{};
  Workflow workflow{};  // as the catalogue held it at launch
  std::chrono::milliseconds duration{0};
  TimePoint started_at{};
};

// The run's phase at `now`: "Running" until its duration has passed, its final phase afterwards.
std::string PhaseAt(const WorkflowRun& run, TimePoint now);

// The run as a ListWorkflowRun answer lists it at `now` (field order as above).
nlohmann::ordered_json RunView(const WorkflowRun& run, const Credentials& credentials,
                               TimePoint now);

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_RUN_H_
