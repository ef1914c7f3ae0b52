/*
 * Keeps the process-wide pointer to the current model. The context's constructor and destructor
 * are defined here because its unique_ptr members need the complete queue types to delete them.
 */
#include "model/model_context.h"

#include "model/commodity_queue.h"
#include "model/contract_data_thread.h"
#include "model/contract_queue.h"
#include "model/contract_template.h"
#include "model/exchange_queue.h"
#include "model/fill_queue.h"
#include "model/model_positions.h"
#include "model/margin_rating_queue.h"
#include "model/order_context.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/report_queue.h"
#include "model/trader_account_queue.h"
#include "model/user_logon_queue.h"
#include "model/user_message_queue.h"
#include "model/uuid_objects.h"

namespace razadur {
namespace {

// Atomic for the pointer alone: loading it does not keep the model alive.
std::atomic<TModelContext*> currentModel{nullptr};

}  // namespace

// ModelPositions only stores the reference, so it can be made before the queues exist.
TModelContext::TModelContext()
    : PositionModel(std::make_unique<ModelPositions>(*this)), UUIDObjects(std::make_unique<TUUIDObjectList>()) {}
TModelContext::~TModelContext() = default;

TModelContext* CurrentModel() { return currentModel.load(); }

void SetCurrentModel(TModelContext* model) { currentModel.store(model); }

}  // namespace razadur
